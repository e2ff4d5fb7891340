// Work made ahead once a photo is open: not while the photo is being shown
// (its view and composition are made then), but once the window has stayed
// idle for a moment after it, as a photographer looks at the photo before
// the next step.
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
