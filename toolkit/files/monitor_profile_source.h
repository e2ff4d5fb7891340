// Where the monitor profile helper learns which screen shows a window and
// which ICC profile that screen has. The X11 source reads the root window's
// "_ICC_PROFILE" (first monitor) and "_ICC_PROFILE_<n>" properties; tests
// hand the helper a source of their own.
#pragma once

#include <chrono>

#include <QByteArray>

class QWidget;

namespace zev
{
class monitor_profile_source
{
public:
    virtual ~monitor_profile_source() = default;
    // The number of the screen that shows the window.
    virtual int screen_number(QWidget* window) = 0;
    // The ICC profile bytes of the monitor that shows the window; empty when
    // it has none or the platform gives none.
    virtual QByteArray profile_bytes(QWidget* window) = 0;
};

// The profile bytes of monitor n from the root window of an X display
// (display_name null: $DISPLAY); empty when the display cannot be opened,
// the property is not set, it holds more than any profile, or the display
// did not answer within the read's wait (the last two said on standard
// error: the screen is then shown unmanaged). The read runs on a thread of
// its own; a display that never answers holds only that thread.
QByteArray x11_root_window_profile(const char* display_name, int monitor);
// Starts that read ahead: the next x11_root_window_profile of the same
// display and monitor takes its answer (waiting for it, within the read's
// wait, if it is still being read) instead of reading again; later ones read
// anew. The screen's profile is then read beside the window's building.
void prefetch_x11_root_window_profile(const char* display_name, int monitor);
// Waits, within the read's wait, until the read started ahead has its answer,
// and leaves the answer for the read that takes it: what the display says
// afterwards no longer changes it. At once when no read was started ahead.
void wait_for_x11_profile_prefetch();
// How long a caller waits for a display's answer (2 seconds; an X server
// answers in milliseconds). Returns the previous wait.
std::chrono::milliseconds set_x11_profile_read_wait(std::chrono::milliseconds wait);

// The display the application's windows are on: the one "-display" (or
// "--display") names among the program's arguments, which the X11 platform
// takes over $DISPLAY; remembered before the application object takes the
// argument away. application_x11_display is null when none was named ($DISPLAY).
void remember_x11_display_argument(int argc, const char* const* argv);
const char* application_x11_display();
// Lets Xlib serve more than one thread (each with a display of its own);
// called before any other Xlib call, so before the application object.
void enable_x11_threads();

// The platform's source: Qt's screen numbers, and the X11 root window's
// properties when the application runs on X11 ("xcb"); no profile on any
// other platform (offscreen, Wayland).
class platform_monitor_profile_source : public monitor_profile_source
{
public:
    int screen_number(QWidget* window) override;
    QByteArray profile_bytes(QWidget* window) override;
};
}  // namespace zev
