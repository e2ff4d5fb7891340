// Kept apart: Xlib's macros (None, Bool, Status, ...) clash with Qt's names.
#include "toolkit/files/monitor_profile_source.h"
#include "toolkit/core/unanswered_text.h"
#include "toolkit/image/colour_transforms.h"

#include <atomic>
#include <cstdlib>
#include <condition_variable>
#include <cstring>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include <X11/Xlib.h>
#include <xcb/xcb.h>

namespace zev
{
namespace
{
// Read over xcb, not Xlib: the read's thread may outlive its wait and still
// be in the call when the program ends, and Xlib frees its locks as the
// process exits (a thread then inside it crashes the exit); xcb keeps no
// state beyond the connection the thread owns.
QByteArray read_root_window_profile(const char* display_name, int monitor)
{
    int screen_number = 0;
    xcb_connection_t* connection = xcb_connect(display_name, &screen_number);
    if (xcb_connection_has_error(connection) != 0)
    {
        xcb_disconnect(connection);
        return {};
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < screen_number && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    const std::string name = monitor <= 0 ? "_ICC_PROFILE" : "_ICC_PROFILE_" + std::to_string(monitor);
    QByteArray bytes;
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 1, uint16_t(name.size()), name.c_str()), nullptr);
    if (screens.rem > 0 && atom != nullptr && atom->atom != XCB_ATOM_NONE)
    {
        const xcb_window_t root = screens.data->root;
        // Any client of the display may set the property, to anything: its
        // size is asked first (a read of no length), and only a property no
        // larger than a profile may be is read (the length is in 32-bit units).
        xcb_get_property_reply_t* size = xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, root, atom->atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 0), nullptr);
        if (size != nullptr && size->format == 8)
        {
            const quint64 remaining = size->bytes_after;
            const QString refusal = colour_transforms::size_refusal(qint64(remaining));
            if (!refusal.isEmpty())
                std::cerr << "The screen's colour profile (" << name << ") is not used: " << refusal.toStdString()
                          << ". The screen is shown unmanaged." << std::endl;
            else if (remaining > 0)
            {
                const uint32_t length = uint32_t((remaining + 3) / 4);
                xcb_get_property_reply_t* whole = xcb_get_property_reply(
                    connection,
                    xcb_get_property(connection, 0, root, atom->atom, XCB_GET_PROPERTY_TYPE_ANY, 0, length), nullptr);
                if (whole != nullptr && whole->format == 8 && whole->bytes_after == 0)
                    bytes = QByteArray(static_cast<const char*>(xcb_get_property_value(whole)),
                                       xcb_get_property_value_length(whole));
                std::free(whole);
            }
        }
        std::free(size);
    }
    std::free(atom);
    xcb_disconnect(connection);
    return bytes;
}

std::atomic<long long> read_wait_milliseconds{2000};

// One read on its thread, shared by the thread and whoever waits for it: a
// waiter that gives up leaves the thread to end (or hang) on its own.
struct profile_read
{
    std::mutex mutex;
    std::condition_variable done_signal;
    bool done = false;
    QByteArray bytes;
};

std::shared_ptr<profile_read> start_read(const std::string& display_name, int monitor)
{
    auto read = std::make_shared<profile_read>();
    try
    {
        std::thread([read, display_name, monitor] {
            QByteArray bytes = read_root_window_profile(display_name.empty() ? nullptr : display_name.c_str(), monitor);
            const std::lock_guard<std::mutex> lock(read->mutex);
            read->bytes = std::move(bytes);
            read->done = true;
            read->done_signal.notify_all();
        }).detach();
    }
    catch (const std::system_error&)
    {
        read->done = true;
    }
    return read;
}

QByteArray wait_for(const std::shared_ptr<profile_read>& read, const std::string& display_name)
{
    const auto wait = std::chrono::milliseconds(read_wait_milliseconds.load());
    std::unique_lock<std::mutex> lock(read->mutex);
    if (read->done_signal.wait_for(lock, wait, [&read] { return read->done; }))
        return read->bytes;
    const QString display = QString::fromStdString(display_name.empty() ? std::string("$DISPLAY") : display_name);
    std::cerr << "The screen's colour profile is not used: "
              << zev::did_not_answer_within(QStringLiteral("the display ") + display, wait).toStdString()
              << ". The screen is shown unmanaged." << std::endl;
    return {};
}

// The one read started ahead, and what it reads.
struct prefetched_profile
{
    std::mutex mutex;
    std::string display_name;
    int monitor = -1;
    std::shared_ptr<profile_read> bytes;
};

std::mutex display_argument_mutex;
std::string display_argument;
bool display_argument_given = false;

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
    if (read.bytes)
        return;
    read.display_name = display_name != nullptr ? display_name : "";
    read.monitor = monitor;
    read.bytes = start_read(read.display_name, monitor);
}

void wait_for_x11_profile_prefetch()
{
    std::shared_ptr<profile_read> ahead;
    {
        prefetched_profile& read = prefetched();
        const std::lock_guard<std::mutex> lock(read.mutex);
        ahead = read.bytes;
    }
    if (!ahead)
        return;
    const auto wait = std::chrono::milliseconds(read_wait_milliseconds.load());
    std::unique_lock<std::mutex> lock(ahead->mutex);
    ahead->done_signal.wait_for(lock, wait, [&ahead] { return ahead->done; });
}

QByteArray x11_root_window_profile(const char* display_name, int monitor)
{
    const std::string name = display_name != nullptr ? display_name : "";
    std::shared_ptr<profile_read> ahead;
    {
        prefetched_profile& read = prefetched();
        const std::lock_guard<std::mutex> lock(read.mutex);
        if (read.bytes && read.monitor == monitor && read.display_name == name)
            ahead = std::move(read.bytes);
    }
    return wait_for(ahead ? ahead : start_read(name, monitor), name);
}

std::chrono::milliseconds set_x11_profile_read_wait(std::chrono::milliseconds wait)
{
    return std::chrono::milliseconds(read_wait_milliseconds.exchange(wait.count()));
}

void remember_x11_display_argument(int argc, const char* const* argv)
{
    const std::lock_guard<std::mutex> lock(display_argument_mutex);
    display_argument_given = false;
    display_argument.clear();
    for (int i = 1; i + 1 < argc; ++i)
    {
        const char* argument = argv[i];
        if (std::strcmp(argument, "-display") == 0 || std::strcmp(argument, "--display") == 0)
        {
            display_argument = argv[i + 1];
            display_argument_given = true;
        }
    }
}

const char* application_x11_display()
{
    const std::lock_guard<std::mutex> lock(display_argument_mutex);
    return display_argument_given ? display_argument.c_str() : nullptr;
}
}  // namespace zev
