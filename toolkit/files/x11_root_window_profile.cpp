// Kept apart: Xlib's macros (None, Bool, Status, ...) clash with Qt's names.
#include "toolkit/files/monitor_profile_source.h"
#include "toolkit/image/colour_transforms.h"

#include <iostream>
#include <string>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace zev
{
QByteArray x11_root_window_profile(const char* display_name, int monitor)
{
    Display* display = XOpenDisplay(display_name);
    if (display == nullptr)
        return {};
    const std::string name = monitor <= 0 ? "_ICC_PROFILE" : "_ICC_PROFILE_" + std::to_string(monitor);
    QByteArray bytes;
    const Atom property = XInternAtom(display, name.c_str(), True);
    if (property != 0)
    {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0;
        unsigned long remaining = 0;
        unsigned char* data = nullptr;
        // Any client of the display may set the property: no more than a
        // profile may hold is read (the length is in 32-bit units).
        const long max_length = long(colour_transforms::largest_profile_bytes / 4);
        if (XGetWindowProperty(display, DefaultRootWindow(display), property, 0, max_length, False, AnyPropertyType,
                               &type, &format, &count, &remaining, &data) == Success &&
            data != nullptr && format == 8)
        {
            const QString refusal = colour_transforms::size_refusal(qint64(count) + qint64(remaining));
            if (!refusal.isEmpty())
                std::cerr << "The screen's colour profile (" << name << ") is not used: " << refusal.toStdString()
                          << ". The screen is shown unmanaged." << std::endl;
            else if (remaining == 0)
                bytes = QByteArray(reinterpret_cast<const char*>(data), static_cast<int>(count));
        }
        if (data != nullptr)
            XFree(data);
    }
    XCloseDisplay(display);
    return bytes;
}
}  // namespace zev
