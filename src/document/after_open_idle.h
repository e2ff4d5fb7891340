// Work made ahead once a photo is open: not while the photo is being shown
// (its view and composition are made then), but a second after it, when a
// photographer is most often looking at the photo before the next step. It
// is a timer, not a watch on the user's input: a stroke or a save begun in
// that second shares the processor with the work.
#pragma once

#include <chrono>
#include <functional>
#include <utility>

#include <QTimer>

namespace vel
{
constexpr std::chrono::milliseconds after_open_idle{1000};

// Runs work on the GUI thread after_open_idle from now.
inline void after_photo_opened(std::function<void()> work)
{
    QTimer::singleShot(after_open_idle, std::move(work));
}
}  // namespace vel
