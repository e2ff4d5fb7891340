// Runs a call once, from the event loop, after a widget has first painted:
// for work the window needs soon but that its first paint must not wait for.
// The call comes after the paint that was under way has been shown and
// after what that paint queued for the event loop; a widget that never
// paints (a window never shown) never runs it.
#pragma once

#include <functional>

#include <QObject>

class QEvent;
class QWidget;

namespace vel
{
class after_first_paint : public QObject
{
public:
    // Owned by painted: the call goes with the widget.
    after_first_paint(QWidget* painted, std::function<void()> call);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> call;
    bool queued = false;
};
}  // namespace vel
