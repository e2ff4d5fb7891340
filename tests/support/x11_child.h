// Tests that need a real X server run themselves again under xvfb-run on the
// xcb platform: the parent starts the child and reads its verdict; the child,
// told by an environment variable, runs the test's body.
#pragma once

#include <future>

#include <QByteArray>
#include <QPoint>
#include <QString>

namespace x11_child
{
// True in the child, where the body runs.
bool is_child(const char* variable);

struct verdict
{
    bool ran = false;  // false: xvfb-run is missing (the test skips)
    bool passed = false;
    QByteArray output;
};
// Runs this test executable again under xvfb-run with the filter and the
// variable set, on a screen of the size given ("640x480"); waits up to the
// seconds given.
verdict run(const char* variable, const QString& gtest_filter, const QString& screen_size, int seconds = 60);

// Clicks the first mouse button at the screen point (xdotool) once the delay
// has passed, from a thread of its own: the GUI thread may be inside a wait
// of its own meanwhile, its input queued. True when the click was made.
std::future<bool> click_later(QPoint at, int delay_ms);

// The X window that has the keyboard focus, as the server of DISPLAY says: a
// key pressed now goes there. 0 when no server answers.
unsigned long keyboard_focus();

// How the server of DISPLAY holds a window: in the screen's default visual,
// with the screen's default colormap. read: false when no server answers or
// it knows no such window.
struct window_facts
{
    bool read = false;
    bool default_visual = false;
    bool default_colormap = false;
};
window_facts facts_of(unsigned long window);
}  // namespace x11_child
