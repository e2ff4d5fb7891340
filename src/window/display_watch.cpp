#include "src/window/display_watch.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QThread>

#include "src/document/recovered_edits.h"
#include "src/document/wait_beside.h"
#include "toolkit/core/aside_child.h"
#include "toolkit/core/detached_thread.h"
#include "toolkit/files/monitor_profile_source.h"
#include "toolkit/log/run_folders.h"

namespace vel
{
namespace
{
// A connection of the watch's own to the window's X server: it breaks when
// Qt's does, and a request on it tells whether the server answers.
xcb_connection_t* own_connection = nullptr;
std::function<int()> keep;
// Held while the edits are kept, and while the window goes.
std::mutex keeping;
std::atomic<bool> window_gone{false};
std::atomic<bool> ending{false};
QtMessageHandler previous_handler = nullptr;
volatile int stop_write_end = -1;
int stop_read_end = -1;
// When the window's thread last turned its event loop (its waits for files
// turn it too), in steady-clock milliseconds.
std::atomic<long long> last_turn{0};

long long now_ms()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool on_window_thread()
{
    const QCoreApplication* application = QCoreApplication::instance();
    return application != nullptr && QThread::currentThread() == application->thread();
}

// Whether the server answers a round trip within the time.
bool display_answers(int milliseconds)
{
    if (own_connection == nullptr || xcb_connection_has_error(own_connection) != 0)
        return false;
    const xcb_get_input_focus_cookie_t cookie = xcb_get_input_focus(own_connection);
    // A flush to a server that reads nothing fills the socket only after
    // far more than one request.
    if (xcb_flush(own_connection) <= 0)
        return false;
    pollfd readable{xcb_get_file_descriptor(own_connection), POLLIN, 0};
    for (int waited = 0; waited <= milliseconds; waited += 50)
    {
        void* reply = nullptr;
        xcb_generic_error_t* error = nullptr;
        if (xcb_poll_for_reply(own_connection, cookie.sequence, &reply, &error) != 0)
        {
            std::free(reply);
            std::free(error);
            return xcb_connection_has_error(own_connection) == 0;
        }
        if (xcb_connection_has_error(own_connection) != 0)
            return false;
        readable.revents = 0;
        ::poll(&readable, 1, 50);
    }
    return false;
}

// Ends the program with the status, as the end of main would: the small
// children of file calls go, and the run's temporary folders, whose static
// owners this end skips; nothing else waits.
[[noreturn]] void end_program(int status)
{
    zev::end_aside_children();
    zev::remove_run_folders();
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
}

// The edits written or kept on a thread of its own, then the end; the
// caller waits. A keep that waits for something the held window's thread
// holds still ends, after the time its writes may take, the edits lost.
[[noreturn]] void keep_edits_and_end(const char* why)
{
    const auto keep_and_end = [why] {
        std::unique_lock<std::mutex> lock(keeping);
        int status = vel::exit_status_for_edits();
        if (!window_gone && keep)
        {
            qWarning("%s: the unsaved edits are written or kept aside as at a stop, then the program ends.", why);
            status = keep();
        }
        else
            qWarning("%s: the program ends.", why);
        end_program(status);
    };
    // Where no thread can start (an address-space limit), the keep runs here.
    if (!zev::start_detached(keep_and_end))
        keep_and_end();
    std::mutex never;
    std::condition_variable unsignalled;
    std::unique_lock<std::mutex> waiting(never);
    unsignalled.wait_for(waiting, std::chrono::seconds(3 * vel::outside_read_seconds() + 10), [] { return false; });
    qWarning("%s: writing or keeping the unsaved edits did not end in time; the program ends without them.", why);
    vel::note_edits_outside_side_file();
    end_program(vel::exit_status_for_edits());
}

// Qt's own words for the break of its connection, which it ends the program
// after ("The X11 connection broke (error 1). Did the X11 server die?").
bool tells_broken_connection(const QString& message)
{
    return message.startsWith(QLatin1String("The X11 connection broke"));
}

// Qt tells of its broken connection on the window's thread just before it
// ends the program there: the edits go first. Its message is the break
// itself: a server that ends closes its clients one by one, so the watch's
// own connection may still look whole then. The window's thread waits
// meanwhile, turning no event loop (whose next turn would be Qt's end).
void watch_messages(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (previous_handler != nullptr)
        previous_handler(type, context, message);
    if (!on_window_thread() || ending || !(tells_broken_connection(message) || display_connection_broken()) ||
        ending.exchange(true))
        return;
    keep_edits_and_end("The connection to the X display broke");
}

// A stop left to the window's thread for the grace; then, while the X
// server does not answer, the edits are kept here and the program ends.
void watch_stops()
{
    pollfd stop{stop_read_end, POLLIN, 0};
    for (;;)
    {
        if (::poll(&stop, 1, -1) < 0 && errno != EINTR)
            return;
        unsigned char numbers[16];
        while (::read(stop_read_end, numbers, sizeof numbers) > 0)
        {
        }
        const long long stopped = now_ms();
        for (;;)
        {
            ::poll(nullptr, 0, 1000);
            if (ending)
                return;
            // A window's thread that turns its event loop serves the stop
            // itself (its waits have deadlines of their own); one held longer
            // than the grace by a server that does not answer never will.
            const long long since = std::min(now_ms() - stopped, now_ms() - last_turn.load());
            if (since < stop_grace_seconds * 1000 || display_answers(2000))
                continue;
            if (ending.exchange(true))
                return;
            keep_edits_and_end("A stop, and the X display does not answer");
        }
    }
}
}  // namespace

bool display_connection_broken()
{
    if (own_connection == nullptr)
        return false;
    // A read finds the end of a connection the server closed.
    while (xcb_generic_event_t* event = xcb_poll_for_event(own_connection))
        std::free(event);
    return xcb_connection_has_error(own_connection) != 0;
}

void watch_display(std::function<int()> keep_edits)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb") || own_connection != nullptr)
        return;
    xcb_connection_t* connection = xcb_connect(zev::application_x11_display(), nullptr);
    if (xcb_connection_has_error(connection) != 0)
    {
        xcb_disconnect(connection);
        qWarning("The X display could not be watched: edits are not kept when it goes away.");
        return;
    }
    own_connection = connection;
    keep = std::move(keep_edits);
    previous_handler = qInstallMessageHandler(watch_messages);
    last_turn = now_ms();
    if (QAbstractEventDispatcher* events = QAbstractEventDispatcher::instance())
    {
        QObject::connect(events, &QAbstractEventDispatcher::awake, [] { last_turn = now_ms(); });
        QObject::connect(events, &QAbstractEventDispatcher::aboutToBlock, [] { last_turn = now_ms(); });
    }
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    stop_read_end = ends[0];
    stop_write_end = ends[1];
    if (!zev::start_detached(watch_stops))
        qWarning("The stops could not be watched: a stop while the X display does not answer is not served.");
}

void display_watch_window_gone()
{
    std::lock_guard<std::mutex> lock(keeping);
    window_gone = true;
}

void display_watch_note_stop()
{
    const int saved_errno = errno;
    if (stop_write_end >= 0)
    {
        const unsigned char one = 1;
        const ssize_t written = ::write(stop_write_end, &one, 1);
        static_cast<void>(written);
    }
    errno = saved_errno;
}
}  // namespace vel
