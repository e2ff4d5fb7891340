// The rooms an adapter reaches that the window builds after the adapter:
// handed over once built (MainWindow::hand_over_later_rooms). Reaching them
// before that stops the program with the adapter's name rather than
// following a reference that is not there.
#pragma once

#include <QtGlobal>

#include <optional>

namespace vel
{
template <typename Rooms>
class handed_rooms
{
public:
    explicit handed_rooms(const char* adapter) : adapter(adapter) {}

    void follow_with(const Rooms& rooms) { held.emplace(rooms); }
    bool handed() const { return held.has_value(); }

    const Rooms* operator->() const { return &reach(); }

private:
    const Rooms& reach() const
    {
        if (!held)
            qFatal("%s was used before the window handed it its later rooms", adapter);
        return *held;
    }

    const char* adapter;
    std::optional<Rooms> held;
};
}  // namespace vel
