// Where the monitor profile helper learns which screen shows a window and
// which ICC profile that screen has. The X11 source reads the root window's
// "_ICC_PROFILE" (first monitor) and "_ICC_PROFILE_<n>" properties; tests
// hand the helper a source of their own.
#pragma once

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
// the property is not set, or it holds more than any profile (said on
// standard error: the screen is then shown unmanaged).
QByteArray x11_root_window_profile(const char* display_name, int monitor);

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
