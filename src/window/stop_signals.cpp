/*
 * Carries a signal from its handler to a callback on the event loop. The constructor opens the
 * pipe, publishes its write end and only then installs note_stop; handle_pending() drains the
 * bytes and runs the callback with the last one. The write end and the previous actions are shared
 * by the whole file, which is why two watchers cannot exist together. The destructor puts the
 * actions back before it closes the pipe.
 */
#include "src/window/stop_signals.h"

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>

#include "src/window/display_watch.h"

namespace vel
{
namespace
{
// -1 means there is no pipe, and the handler skips its write.
volatile std::sig_atomic_t write_end = -1;
struct sigaction previous[3];

extern "C" void note_stop(int signal)
{
    // write() may change errno under the code that was interrupted.
    const int saved_errno = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    if (write_end >= 0)
    {
        // A full pipe already holds a stop that has not been handled yet.
        const ssize_t written = ::write(write_end, &number, 1);
        static_cast<void>(written);
    }
    // The window's thread may be held by a display that does not answer.
    display_watch_note_stop();
    errno = saved_errno;
}
}  // namespace

const int stop_signals::handled[3] = {SIGTERM, SIGINT, SIGHUP};

stop_signals::stop_signals(std::function<void(int signal)> stop, QObject* parent) : QObject(parent), stop(std::move(stop))
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
    {
        qWarning("Stop signals: no pipe (%s); TERM, INT and HUP end the program without closing its window.",
                 std::strerror(errno));
        return;
    }
    read_end = ends[0];
    write_end = ends[1];
    notifier = new QSocketNotifier(read_end, QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &stop_signals::handle_pending);

    struct sigaction action = {};
    action.sa_handler = note_stop;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < 3; ++i)
        sigaction(handled[i], &action, &previous[i]);
}

stop_signals::~stop_signals()
{
    if (read_end < 0)
        return;
    for (int i = 0; i < 3; ++i)
        sigaction(handled[i], &previous[i], nullptr);
    const int writer = write_end;
    // Cleared before the close, so that the handler finds -1 and not a closed descriptor.
    write_end = -1;
    delete notifier;
    ::close(writer);
    ::close(read_end);
}

void stop_signals::handle_pending()
{
    if (read_end < 0)
        return;
    unsigned char numbers[16];
    int last = 0;
    ssize_t count;
    // The read end does not block, so an empty pipe ends the loop. Bytes 15 and 2 leave last at 2.
    while ((count = ::read(read_end, numbers, sizeof numbers)) > 0)
        last = numbers[count - 1];
    if (last != 0 && stop)
        stop(last);
}
}  // namespace vel
