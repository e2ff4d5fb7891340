// The keeper: decoders are started from one long-lived thread, with
// posix_spawn, and ended here, reaped when they go.
#include "toolkit/image/decoder_client_impl.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iostream>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include <QFile>
#include <QFileInfo>

#include "toolkit/core/child_output.h"
#include "toolkit/core/child_spawn.h"
#include "toolkit/core/detached_thread.h"
#include "toolkit/core/process_state.h"
#include "toolkit/image/memory_budget.h"
#include "toolkit/image/picture_file.h"

namespace zev::decoder
{
namespace
{
constexpr uint64_t own_address_space = decoder_own_address_space;
// Bytes per allowed pixel a decode may hold at its peak: the decoded bitmap
// (up to four float samples), the working copy and the shared pixels, and a
// decoder's own buffers besides.
constexpr uint64_t bytes_per_pixel_at_peak = 48;

// How long ending a decoder waits for it to go: one that ended by itself
// or was killed while it computed is gone at once; one caught in a read
// from a stalled disk lives on until that read returns.
constexpr int reaping_milliseconds = 250;

// Whether the process has ended within the time, reaped with its status.
bool reaped_within(pid_t pid, int& status, int milliseconds)
{
    pid_t ended = 0;
    while ((ended = ::waitpid(pid, &status, WNOHANG)) < 0 && errno == EINTR)
    {
    }
    if (ended != 0)
        return true;  // reaped, or not ours to reap (nothing is left to wait for)
    // A descriptor of the process becomes readable when it has ended.
    const int descriptor = int(::syscall(SYS_pidfd_open, pid, 0));
    if (descriptor < 0)
        return false;
    pollfd watched{descriptor, POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    int ready = 0;
    for (;;)
    {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        ready = ::poll(&watched, 1, int(std::max<long long>(left, 0)));
        if (ready >= 0 || errno != EINTR)
            break;
    }
    ::close(descriptor);
    if (ready <= 0)
        return false;
    while ((ended = ::waitpid(pid, &status, WNOHANG)) < 0 && errno == EINTR)
    {
    }
    return ended != 0;
}

}  // namespace

namespace client_impl
{
keeper::keeper()
{
    thread_runs();
}

bool keeper::thread_runs()
{
    std::lock_guard<std::mutex> lock(mutex);
    if (!running)
        running = start_detached([this] { work(); });
    return running;
}

process keeper::spawn(uint64_t pixels, const QString& program)
{
    if (!thread_runs())
        return start_process(pixels, program);
    std::packaged_task<process()> task([pixels, program] { return start_process(pixels, program); });
    std::future<process> result = task.get_future();
    {
        std::lock_guard<std::mutex> lock(mutex);
        jobs.push_back(std::move(task));
    }
    wake.notify_one();
    return result.get();
}

void keeper::start(std::function<void()> work)
{
    if (!thread_runs())
    {
        work();
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        jobs.emplace_back([work = std::move(work)] {
            work();
            return process();
        });
    }
    wake.notify_one();
}

void keeper::work()
{
    for (;;)
    {
        std::packaged_task<process()> job;
        {
            std::unique_lock<std::mutex> lock(mutex);
            wake.wait(lock, [this] { return !jobs.empty(); });
            job = std::move(jobs.front());
            jobs.pop_front();
        }
        job();
    }
}

process keeper::start_process(uint64_t pixels, const QString& program)
{
    process made;
    const QByteArray path = QFile::encodeName(program);
    const QFileInfo file(program);
    int pair[2];
    if (path.isEmpty() || !file.isFile() || !file.isExecutable() ||
        ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return made;
    // Its standard streams go to the log through a pipe read here, never
    // straight into the program's own.
    int output[2];
    if (!open_child_output(output))
    {
        ::close(pair[0]);
        ::close(pair[1]);
        return made;
    }
    const uint64_t limit = memory_limit(pixels);
    const std::vector<std::string> environment = decoder_environment(limit, address_sanitizer);
    child_start start;
    start.program = path;
    start.environment = &environment;
    start.arguments = {"--socket", "3", "--parent", QByteArray::number(qint64(::getpid()))};
    start.descriptors = {{output[1], STDOUT_FILENO}, {output[1], STDERR_FILENO}, {pair[1], 3}};
    start.own_group = true;
    pid_t child = -1;
    const bool started = spawn_child(start, &child) == 0;
    ::close(pair[1]);
    ::close(output[1]);
    // Its limits are set before it is sent anything to read: until then it
    // only starts up. The limit is never above the one this process has in
    // force (memory_limit), which no child can be given more of.
    rlimit address_space{};
    address_space.rlim_cur = address_space.rlim_max =
        limit >= uint64_t(RLIM_INFINITY) ? RLIM_INFINITY : rlim_t(limit);
    const rlimit no_core{0, 0};
    if (!started || (!address_sanitizer && ::prlimit(child, RLIMIT_AS, &address_space, nullptr) != 0) ||
        ::prlimit(child, RLIMIT_CORE, &no_core, nullptr) != 0)
    {
        if (started)
        {
            process unlimited;
            unlimited.pid = child;
            end_process(unlimited);
        }
        ::close(pair[0]);
        ::close(output[0]);
        return made;
    }
    log_child_output(output[0], "picture decoder " + std::to_string(child));
    made.pid = child;
    made.socket = pair[0];
    made.limit = limit;
    made.program = program;
    return made;
}

std::vector<std::string> decoder_environment(uint64_t limit, bool sanitized)
{
    std::vector<std::string> made;
    std::string sanitizer_options;
    constexpr char options_name[] = "ASAN_OPTIONS=";
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry)
    {
        const std::string text = *entry;
        if (sanitized && text.rfind(options_name, 0) == 0)
            sanitizer_options = text.substr(sizeof options_name - 1);
        else
            made.push_back(text);
    }
    if (sanitized)
    {
        const std::string megabytes = std::to_string(std::max<uint64_t>(limit >> 20, 1));
        made.push_back(options_name + sanitizer_options + (sanitizer_options.empty() ? "" : ":") +
                       "allocator_may_return_null=1:max_allocation_size_mb=" + megabytes +
                       ":hard_rss_limit_mb=" + megabytes);
    }
    return made;
}

keeper& the_keeper()
{
    static keeper* made = new keeper;  // never destroyed: its thread outlives static objects
    return *made;
}

QString ending(int status)
{
    if (WIFSIGNALED(status))
    {
        const int signal = WTERMSIG(status);
        if (signal == SIGXCPU)
            return QStringLiteral("took more than %1 seconds of processor time").arg(cpu_seconds_per_picture());
        return QStringLiteral("ended with signal %1 (%2)").arg(signal).arg(QString::fromLocal8Bit(::strsignal(signal)));
    }
    if (WIFEXITED(status))
        return QStringLiteral("ended with code %1").arg(WEXITSTATUS(status));
    return QStringLiteral("ended");
}

void end_process(process& ended, int* status)
{
    if (ended.socket >= 0)
        ::close(ended.socket);
    ended.socket = -1;
    if (ended.pid > 0)
    {
        ::kill(ended.pid, SIGKILL);
        int result = 0;
        if (!reaped_within(ended.pid, result, reaping_milliseconds))
        {
            std::cerr << "The picture decoder " << ended.pid
                      << " did not end within a moment of being killed (a read from a stalled disk, say); "
                         "it is left to end on its own."
                      << std::endl;
            // Where no thread can start, it stays unreaped until the
            // program ends.
            zev::start_detached([pid = ended.pid] {
                int ignored = 0;
                while (::waitpid(pid, &ignored, 0) < 0 && errno == EINTR)
                {
                }
            });
            result = -1;  // told as "ended"
        }
        if (status != nullptr)
            *status = result;
    }
    ended.pid = -1;
}

bool still_running(process& waiting)
{
    int status = 0;
    pid_t ended = 0;
    while ((ended = ::waitpid(waiting.pid, &status, WNOHANG)) < 0 && errno == EINTR)
    {
    }
    // Ending (once killed, its main thread is gone at once while its other
    // threads still end), or stopped: it answers nothing, and a fresh one
    // serves; end_process reaps it.
    if (ended == 0)
        return process_can_answer(waiting.pid);
    waiting.pid = -1;
    return false;
}
}  // namespace client_impl

uint64_t memory_limit(uint64_t pixels)
{
    // Never more than the machine has: a decoder asking for more would only
    // push the window out of memory.
    const uint64_t physical = physical_memory();
    const uint64_t machine_limit = physical == 0 ? std::numeric_limits<uint64_t>::max()
                                                 : own_address_space + physical / 4 * 3;
    uint64_t limit = 0;
    const uint64_t file_bytes = max_picture_file_bytes(pixels);
    if (__builtin_mul_overflow(pixels, bytes_per_pixel_at_peak, &limit) ||
        __builtin_add_overflow(limit, own_address_space, &limit) || __builtin_add_overflow(limit, file_bytes, &limit))
        return std::min(machine_limit, address_space_in_force());
    return std::min({limit, machine_limit, address_space_in_force()});
}
}  // namespace zev::decoder
