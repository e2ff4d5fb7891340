/*
 * Runs one helper process over three non-blocking pipes and turns what happens to it into Qt
 * signals. start() makes the pipes, launches the program and hangs a socket notifier on each pipe
 * and on a pidfd. From then on read_pipe() collects output, flush_input() sends queued input, and
 * reap() notices the end and emits finished. wait_for_finished() drives those same three methods
 * by hand while it blocks the thread. A pid above zero means a child not yet reaped, and a
 * descriptor of -1 means closed; the methods rely on both.
 */
#include "toolkit/core/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <pthread.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>

#include "toolkit/core/aside_child.h"
#include "toolkit/core/detached_thread.h"

namespace zev
{
namespace
{
// Takes the member by reference and leaves -1 in it, so a second call does nothing and cannot
// close a number that was reused meanwhile.
void close_descriptor(int& descriptor)
{
    if (descriptor >= 0)
        ::close(descriptor);
    descriptor = -1;
}

// deleteLater rather than delete, because this can run inside a slot called by the notifier
// itself. It is disabled first, so that it no longer watches a descriptor about to be closed.
void drop(QSocketNotifier*& notifier)
{
    if (notifier != nullptr)
    {
        notifier->setEnabled(false);
        notifier->deleteLater();
    }
    notifier = nullptr;
}
}  // namespace

child_process::child_process(QObject* parent) : QObject(parent)
{
}

child_process::~child_process()
{
    // Nothing is told any more of a child ended here.
    disconnect();
    if (pid > 0)
    {
        ::kill(pid, SIGKILL);
        reap(false);
        if (pid > 0)
        {
            // Held in the kernel: reaped beside once it goes (where no thread
            // can start, it stays unreaped until the program ends).
            start_detached([child = pid] {
                int status = 0;
                while (::waitpid(child, &status, 0) < 0 && errno == EINTR)
                {
                }
            });
            pid = -1;
        }
    }
    close_all();
}

// Nothing of the object's pipes or buffers is touched until the checks have passed. Output of the
// previous child that was not yet taken is lost here.
bool child_process::start()
{
    if (pid > 0)
    {
        error_text = QStringLiteral("It runs already.");
        return false;
    }
    const QFileInfo program(program_path);
    if (program_path.isEmpty() || !program.isFile() || !program.isExecutable())
    {
        error_text = QStringLiteral("No executable file '%1'.").arg(program_path);
        return false;
    }
    // A pipe of the last child that a program it started still holds is
    // not carried over to this one.
    close_all();
    output_bytes.clear();
    error_bytes.clear();
    int in[2], out[2], err[2];
    if (::pipe2(in, O_CLOEXEC) != 0)
    {
        error_text = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    if (::pipe2(out, O_CLOEXEC) != 0)
    {
        // The text is made before the closes, which may overwrite errno.
        error_text = QString::fromLocal8Bit(std::strerror(errno));
        ::close(in[0]);
        ::close(in[1]);
        return false;
    }
    if (::pipe2(err, O_CLOEXEC) != 0)
    {
        error_text = QString::fromLocal8Bit(std::strerror(errno));
        for (const int descriptor : {in[0], in[1], out[0], out[1]})
            ::close(descriptor);
        return false;
    }
    std::vector<QByteArray> arguments;
    for (const QString& argument : argument_list)
        arguments.push_back(argument.toUtf8());
    int failure = 0;
    const pid_t started = start_aside_exec(QFile::encodeName(program_path), arguments,
                                           {{in[0], STDIN_FILENO}, {out[1], STDOUT_FILENO}, {err[1], STDERR_FILENO}},
                                           &failure);
    // The child's ends must not stay open here: with out[1] held, reading output would never meet
    // its end, and with in[0] held, a write to an ended child would not fail with EPIPE.
    for (const int descriptor : {in[0], out[1], err[1]})
        ::close(descriptor);
    if (started <= 0)
    {
        error_text = QString::fromLocal8Bit(std::strerror(failure != 0 ? failure : EIO));
        for (const int descriptor : {in[1], out[0], err[0]})
            ::close(descriptor);
        return false;
    }
    pid = started;
    input = in[1];
    output = out[0];
    errors = err[0];
    // read_pipe, drain and flush_input loop until the kernel has no more to give or take; on a
    // blocking pipe they would hang the thread there.
    for (const int descriptor : {input, output, errors})
        ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) | O_NONBLOCK);
    // Gives -1 where the kernel offers no pidfd; there is then no ended_notifier, and
    // wait_for_finished looks for the end at short intervals.
    ended = int(::syscall(SYS_pidfd_open, pid, 0));
    output_notifier = new QSocketNotifier(output, QSocketNotifier::Read, this);
    connect(output_notifier, &QSocketNotifier::activated, this,
            [this] { read_pipe(output, output_notifier, output_bytes, true); });
    error_notifier = new QSocketNotifier(errors, QSocketNotifier::Read, this);
    connect(error_notifier, &QSocketNotifier::activated, this,
            [this] { read_pipe(errors, error_notifier, error_bytes, false); });
    input_notifier = new QSocketNotifier(input, QSocketNotifier::Write, this);
    // A pipe with room is writable all the time, so this notifier would fire without pause.
    // flush_input turns it on only while bytes are waiting.
    input_notifier->setEnabled(false);
    connect(input_notifier, &QSocketNotifier::activated, this, [this] { flush_input(); });
    if (ended >= 0)
    {
        ended_notifier = new QSocketNotifier(ended, QSocketNotifier::Read, this);
        connect(ended_notifier, &QSocketNotifier::activated, this, [this] { reap(false); });
    }
    error_text.clear();
    return true;
}

// True means queued, not delivered: what the pipe does not take at once stays in pending_input and
// goes out from the event loop.
bool child_process::write(const QByteArray& bytes)
{
    if (pid <= 0)
        return false;
    // A child that closed its input has ended, or is ending: its end is
    // told by finished, as for a child that ended after the write.
    if (input < 0)
        return true;
    pending_input.append(bytes);
    flush_input();
    return true;
}

namespace
{
// A write into a pipe whose reader ended raises SIGPIPE, which would end
// this process: held back on this thread for the write, and dropped.
ssize_t write_without_sigpipe(int descriptor, const char* data, size_t length)
{
    sigset_t pipe_signal;
    sigset_t before;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, &before);
    sigset_t waiting;
    sigpending(&waiting);
    // A SIGPIPE pending before the write is not ours, so it must be left for whoever it was meant
    // for.
    const bool was_pending = sigismember(&waiting, SIGPIPE) == 1;
    const ssize_t written = ::write(descriptor, data, length);
    const int error = errno;
    if (written < 0 && error == EPIPE && !was_pending)
    {
        // A zero timeout takes the signal if it is there and returns at once if not. It has to go
        // before the mask is restored, or it would be delivered then.
        const timespec none{0, 0};
        while (sigtimedwait(&pipe_signal, nullptr, &none) < 0 && errno == EINTR)
        {
        }
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    errno = error;
    return written;
}
}  // namespace

// Writes until the queue is empty, the pipe is full or the child's end is closed. If the pipe
// takes 65536 of 100000 bytes, 34464 stay at the front of the queue, and the next EAGAIN leaves
// them to the notifier.
void child_process::flush_input()
{
    while (!pending_input.isEmpty() && input >= 0)
    {
        const ssize_t written =
            write_without_sigpipe(input, pending_input.constData(), size_t(pending_input.size()));
        if (written > 0)
        {
            pending_input.remove(0, int(written));
            continue;
        }
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0 && errno == EAGAIN)
        {
            input_notifier->setEnabled(true);
            return;
        }
        // The child closed its end (it ended): nothing more reaches it.
        pending_input.clear();
        drop(input_notifier);
        close_descriptor(input);
        return;
    }
    if (input_notifier != nullptr)
        input_notifier->setEnabled(false);
}

// Empties the pipe into the buffer and emits one signal for the whole batch, however many pieces
// it came in. End of file or a real error closes the descriptor, which also ends the loop; EAGAIN
// leaves it open for the next round.
void child_process::read_pipe(int& descriptor, QSocketNotifier*& notifier, QByteArray& into, bool is_output)
{
    bool came = false;
    char piece[16384];
    while (descriptor >= 0)
    {
        const ssize_t got = ::read(descriptor, piece, sizeof piece);
        if (got > 0)
        {
            into.append(piece, int(got));
            came = true;
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && errno == EAGAIN)
            break;
        drop(notifier);
        close_descriptor(descriptor);
    }
    if (came)
        emit(is_output ? output_ready() : error_ready());
}

QByteArray child_process::read_all_output()
{
    return drain(output, output_bytes);
}

QByteArray child_process::read_all_error()
{
    return drain(errors, error_bytes);
}

// Also fetches bytes no notifier has reported yet; these get no signal of their own. The
// descriptor comes by value, so the end of the pipe is left for read_pipe to find and close. With
// -1 the bytes collected earlier are still handed out.
QByteArray child_process::drain(int descriptor, QByteArray& bytes)
{
    if (descriptor >= 0)
    {
        char piece[16384];
        ssize_t got;
        while ((got = ::read(descriptor, piece, sizeof piece)) > 0)
            bytes.append(piece, int(got));
    }
    QByteArray taken;
    taken.swap(bytes);
    return taken;
}

// Only sends the signal; the end is told later through reap(). The guard matters, since kill()
// with -1 would address every process this one may signal.
void child_process::kill()
{
    if (pid > 0)
        ::kill(pid, SIGKILL);
}

void child_process::terminate()
{
    if (pid > 0)
        ::kill(pid, SIGTERM);
}

// Also false when no child is running, even if one ended earlier. A negative ms counts as 0, which
// still makes one attempt to reap.
bool child_process::wait_for_finished(int ms)
{
    if (pid <= 0)
        return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(ms, 0));
    for (;;)
    {
        reap(false);
        if (pid <= 0)
            return true;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0)
            return false;
        // Its pipes go on meanwhile, as its notifiers would move them: a
        // child that fills its output, or waits for the rest of its input,
        // would otherwise never end.
        pollfd watched[4];
        // Only open descriptors are watched, and input only with bytes queued, as it would
        // otherwise wake the poll at once. Without a pidfd the wait is cut to 5 ms: with 200 ms
        // left it sleeps at most 5, then tries reap() again.
        nfds_t count = 0;
        if (ended >= 0)
            watched[count++] = {ended, POLLIN, 0};
        if (output >= 0)
            watched[count++] = {output, POLLIN, 0};
        if (errors >= 0)
            watched[count++] = {errors, POLLIN, 0};
        if (input >= 0 && !pending_input.isEmpty())
            watched[count++] = {input, POLLOUT, 0};
        ::poll(watched, count, int(ended >= 0 ? left : std::min<long long>(left, 5)));
        // The poll's results are not looked at: trying a pipe that has nothing costs only an
        // EAGAIN.
        if (output >= 0)
            read_pipe(output, output_notifier, output_bytes, true);
        if (errors >= 0)
            read_pipe(errors, error_notifier, error_bytes, false);
        if (input >= 0 && !pending_input.isEmpty())
            flush_input();
    }
}

// With block false it returns at once while the child lives. An exit with code 3 is told as
// finished(3, false), a death by SIGKILL as finished(-1, true), and so is a failed waitpid.
void child_process::reap(bool block)
{
    if (pid <= 0)
        return;
    int status = 0;
    pid_t got;
    while ((got = ::waitpid(pid, &status, block ? 0 : WNOHANG)) < 0 && errno == EINTR)
    {
    }
    if (got == 0)
        return;
    // Reaped (or not ours to reap any more): what it said last is read
    // before its end is told, and meanwhile it counts as running, as it
    // did when it said it.
    read_pipe(output, output_notifier, output_bytes, true);
    read_pipe(errors, error_notifier, error_bytes, false);
    // Cleared before finished is emitted, so that a slot can call start() again. The output pipes
    // are not closed here: if another process still holds their write ends, they stay open and are
    // read on.
    pid = -1;
    drop(ended_notifier);
    close_descriptor(ended);
    drop(input_notifier);
    close_descriptor(input);
    pending_input.clear();
    const bool crashed = got < 0 || WIFSIGNALED(status);
    emit finished(got > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1, crashed);
}

// Notifiers go before the descriptors they watch. Can be called in any state, since both helpers
// skip what is already gone.
void child_process::close_all()
{
    drop(output_notifier);
    drop(error_notifier);
    drop(input_notifier);
    drop(ended_notifier);
    close_descriptor(input);
    close_descriptor(output);
    close_descriptor(errors);
    close_descriptor(ended);
}
}  // namespace zev
