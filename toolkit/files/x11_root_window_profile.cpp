// Kept apart: Xlib's macros (None, Bool, Status, ...) clash with Qt's names.
#include "toolkit/files/monitor_profile_source.h"
#include "toolkit/image/colour_transforms.h"

#include <future>
#include <iostream>
#include <mutex>
#include <string>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace zev
{
namespace
{
QByteArray read_root_window_profile(const char* display_name, int monitor)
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

// The one read started ahead, and what it reads.
struct prefetched_profile
{
    std::mutex mutex;
    std::string display_name;
    int monitor = -1;
    std::future<QByteArray> bytes;
};

prefetched_profile& prefetched()
{
    static prefetched_profile read;
    return read;
}
}  // namespace

void enable_x11_threads()
{
    XInitThreads();
}

void prefetch_x11_root_window_profile(const char* display_name, int monitor)
{
    prefetched_profile& read = prefetched();
    const std::lock_guard<std::mutex> lock(read.mutex);
    if (read.bytes.valid())
        return;
    read.display_name = display_name != nullptr ? display_name : "";
    read.monitor = monitor;
    read.bytes = std::async(std::launch::async, [name = read.display_name, monitor] {
        return read_root_window_profile(name.empty() ? nullptr : name.c_str(), monitor);
    });
}

QByteArray x11_root_window_profile(const char* display_name, int monitor)
{
    std::future<QByteArray> ahead;
    {
        prefetched_profile& read = prefetched();
        const std::lock_guard<std::mutex> lock(read.mutex);
        if (read.bytes.valid() && read.monitor == monitor && read.display_name == (display_name ? display_name : ""))
            ahead = std::move(read.bytes);
    }
    return ahead.valid() ? ahead.get() : read_root_window_profile(display_name, monitor);
}
}  // namespace zev
