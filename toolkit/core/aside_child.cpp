#include "toolkit/core/aside_child.h"

#include <fcntl.h>
#include <signal.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <iostream>
#include <mutex>
#include <string>
#include <vector>

#include "toolkit/core/child_spawn.h"
#include "toolkit/core/detached_thread.h"
#include "toolkit/core/process_state.h"

namespace zev
{
namespace
{
// Every child started and not yet reaped: the program's end kills them all.
struct child_list
{
    std::mutex mutex;
    std::vector<pid_t> live;
};

// Never destroyed: a reaper thread nothing joins may forget its child while
// the program's static objects are being destroyed.
child_list& children()
{
    static child_list* made = new child_list;
    return *made;
}

// The helper program set in place of the one found.
struct program_choice
{
    std::mutex mutex;
    QByteArray chosen;
};

// Never destroyed: a thread beside the caller may still start a child at
// the program's end.
program_choice& program_chosen()
{
    static program_choice* made = new program_choice;
    return *made;
}

void forget_child(pid_t child)
{
    child_list& list = children();
    std::lock_guard<std::mutex> lock(list.mutex);
    list.live.erase(std::remove(list.live.begin(), list.live.end(), child), list.live.end());
}

QByteArray program_beside_this_one()
{
    char own[4096];
    const ssize_t length = ::readlink("/proc/self/exe", own, sizeof own - 1);
    if (length <= 0)
        return QByteArray();
    const QByteArray path(own, int(length));
    return path.left(path.lastIndexOf('/') + 1) + "veltrim-aside";
}

// Children are started from one thread that lives as long as the program:
// the kernel sends a child its PR_SET_PDEATHSIG when the thread that started
// it ends, not the process, and the threads that ask come and go.
class starter
{
public:
    starter()
    {
        thread_runs();
    }

    // Where the starting thread cannot start (an address-space limit), the
    // calling thread starts the child itself.
    pid_t start(std::function<pid_t()> job)
    {
        if (!thread_runs())
            return job();
        std::packaged_task<pid_t()> task(std::move(job));
        std::future<pid_t> result = task.get_future();
        {
            std::lock_guard<std::mutex> lock(mutex);
            jobs.push_back(std::move(task));
        }
        wake.notify_one();
        return result.get();
    }

private:
    bool thread_runs()
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!running)
            running = start_detached([this] { work(); });
        return running;
    }

    void work()
    {
        for (;;)
        {
            std::packaged_task<pid_t()> job;
            {
                std::unique_lock<std::mutex> lock(mutex);
                wake.wait(lock, [this] { return !jobs.empty(); });
                job = std::move(jobs.front());
                jobs.pop_front();
            }
            job();
        }
    }

    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::packaged_task<pid_t()>> jobs;
    bool running = false;  // guarded by mutex
};

starter& the_starter()
{
    static starter* made = new starter;  // never destroyed: its thread outlives static objects
    return *made;
}

std::atomic<int> started_count{0};
std::atomic<int> replaced_count{0};

// How many children of a service are kept: as many as calls come at once
// in a step (a photo's own tags, its side file, looks beside).
constexpr std::size_t kept_per_service = 4;

struct kept_service
{
    std::string service;
    std::vector<aside_child_handle> children;
};

struct kept_aside_pool
{
    std::mutex mutex;
    std::vector<kept_service> services;

    std::vector<aside_child_handle>& of(const char* service)
    {
        for (kept_service& kept : services)
            if (kept.service == service)
                return kept.children;
        services.push_back({service, {}});
        return services.back().children;
    }
};

// Never destroyed: a call beside the caller, which nothing joins, may take
// or keep a child while the program's static objects are being destroyed.
kept_aside_pool& kept_by_service()
{
    static kept_aside_pool* made = new kept_aside_pool;
    return *made;
}

bool sends_ping(const char* service, int channel)
{
    if (std::strcmp(service, aside_read_service) == 0)
    {
        const int64_t no_name = 0;
        return send_to_child(channel, &no_name, sizeof no_name);
    }
    // The "files" service's request head: kind, path length, value.
    struct
    {
        uint32_t asked;
        uint32_t length;
        uint64_t value;
    } const head{aside_files_ping, 0, 0};
    return send_to_child(channel, &head, sizeof head);
}

// Whether the child answers a ping within the bound, with nothing more to
// say after it (a child out of step is no use).
bool answers_ping(const char* service, const aside_child_handle& child)
{
    if (!sends_ping(service, child.channel))
        return false;
    const auto asked = std::chrono::steady_clock::now();
    auto deadline = asked + std::chrono::milliseconds(kept_child_ping_milliseconds);
    for (;;)
    {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        pollfd answer{child.channel, POLLIN, 0};
        const int ready = ::poll(&answer, 1, int(std::max<long long>(left, 0)));
        if (ready < 0 && errno == EINTR)
            continue;
        // Not answered in time: stuck, stopped or gone, unless it only
        // waits for a processor.
        if (ready == 0 && process_runnable(child.id) &&
            deadline < asked + std::chrono::milliseconds(kept_child_runnable_milliseconds))
        {
            deadline = asked + std::chrono::milliseconds(kept_child_runnable_milliseconds);
            continue;
        }
        if (ready <= 0)
            return false;
        char said[8];
        const ssize_t got = ::recv(child.channel, said, sizeof said, MSG_DONTWAIT);
        if (got <= 0)
            return false;
        for (ssize_t at = 0; at < got; ++at)
        {
            if (said[at] == aside_closed_word)
                continue;
            // The answer is the last word.
            if (said[at] != aside_ping_answer || at + 1 != got)
                return false;
            char more = 0;
            return ::recv(child.channel, &more, 1, MSG_PEEK | MSG_DONTWAIT) < 0 && errno == EAGAIN;
        }
    }
}

// posix_spawn of the program with child_end as its standard input; the
// error number, or 0 with *started set.
int spawn(const QByteArray& program, const std::vector<QByteArray>& arguments, int child_end, pid_t* started)
{
    child_start start;
    start.program = program;
    start.arguments = {"--parent", QByteArray::number(qint64(::getpid()))};
    start.arguments.insert(start.arguments.end(), arguments.begin(), arguments.end());
    start.descriptors = {{child_end, STDIN_FILENO}};
    return spawn_child(start, started);
}
}  // namespace

void set_aside_program(const QByteArray& path)
{
    program_choice& choice = program_chosen();
    std::lock_guard<std::mutex> lock(choice.mutex);
    choice.chosen = path;
}

QByteArray aside_program()
{
    {
        program_choice& choice = program_chosen();
        std::lock_guard<std::mutex> lock(choice.mutex);
        if (!choice.chosen.isEmpty())
            return choice.chosen;
    }
    const char* named = std::getenv("VELTRIM_ASIDE");
    if (named != nullptr && named[0] != '\0')
        return QByteArray(named);
    static const QByteArray* beside = new QByteArray(program_beside_this_one());  // never destroyed, as above
    return *beside;
}

pid_t start_aside_child(const std::vector<QByteArray>& arguments, int* channel)
{
    const QByteArray program = aside_program();
    int ends[2];
    if (program.isEmpty() || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
    {
        if (program.isEmpty())
            errno = ENOENT;
        return -1;
    }
    // The child's id, or minus the error number.
    const pid_t outcome = the_starter().start([&] {
        pid_t made = -1;
        const int failed = spawn(program, arguments, ends[1], &made);
        if (failed != 0)
            return pid_t(-failed);
        child_list& list = children();
        std::lock_guard<std::mutex> lock(list.mutex);
        list.live.push_back(made);
        ++started_count;
        return made;
    });
    ::close(ends[1]);
    if (outcome <= 0)
    {
        ::close(ends[0]);
        const int error = outcome < 0 ? int(-outcome) : EIO;
        static std::once_flag told;
        std::call_once(told, [&] {
            std::cerr << "The helper for file calls \"" << program.constData() << "\" cannot be started ("
                      << std::strerror(error)
                      << "): file calls are made in the program itself, and a drive that stops answering holds it."
                      << std::endl;
        });
        errno = error;
        return -1;
    }
    *channel = ends[0];
    return outcome;
}

pid_t start_aside_exec(const QByteArray& program, const std::vector<QByteArray>& arguments,
                       const std::vector<std::pair<int, int>>& descriptors, int* error)
{
    const QByteArray helper = aside_program();
    if (helper.isEmpty())
    {
        *error = ENOENT;
        return -1;
    }
    child_start start;
    start.program = helper;
    start.arguments = {"--parent", QByteArray::number(qint64(::getpid())), aside_exec_service, program};
    start.arguments.insert(start.arguments.end(), arguments.begin(), arguments.end());
    start.descriptors = descriptors;
    const pid_t outcome = the_starter().start([&start] {
        pid_t made = -1;
        const int failed = spawn_child(start, &made);
        return failed != 0 ? pid_t(-failed) : made;
    });
    if (outcome <= 0)
    {
        *error = outcome < 0 ? int(-outcome) : EIO;
        return -1;
    }
    return outcome;
}

bool send_to_child(int channel, const void* data, size_t length)
{
    const char* bytes = static_cast<const char*>(data);
    while (length > 0)
    {
        const ssize_t sent = ::send(channel, bytes, length, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        bytes += sent;
        length -= size_t(sent);
    }
    return true;
}

void end_aside_child(pid_t child, int channel)
{
    if (channel >= 0)
        ::close(channel);
    if (child <= 0)
        return;
    ::kill(child, SIGKILL);
    int status = 0;
    if (::waitpid(child, &status, WNOHANG) == child)
    {
        forget_child(child);
        return;
    }
    // Its wait is interruptible, and nothing joins this thread: the
    // program's end ends it as any other. Where no thread can start, the
    // child stays unreaped until then.
    start_detached([child] {
        int ended = 0;
        while (::waitpid(child, &ended, 0) < 0 && errno == EINTR)
        {
        }
        forget_child(child);
    });
}

aside_child_handle take_aside_child(const char* service, bool* reused)
{
    for (;;)
    {
        aside_child_handle taken;
        {
            kept_aside_pool& pool = kept_by_service();
            std::lock_guard<std::mutex> lock(pool.mutex);
            std::vector<aside_child_handle>& waiting = pool.of(service);
            if (waiting.empty())
                break;
            taken = waiting.back();
            waiting.pop_back();
        }
        if (answers_ping(service, taken))
        {
            if (reused != nullptr)
                *reused = true;
            return taken;
        }
        // Stopped, ended, still in its last call or out of step: a fresh
        // child serves, and the next kept one is asked first.
        ++replaced_count;
        end_aside_child(taken.id, taken.channel);
    }
    if (reused != nullptr)
        *reused = false;
    aside_child_handle started;
    started.id = start_aside_child({QByteArray(service)}, &started.channel);
    if (started.id <= 0)
        started = aside_child_handle();
    return started;
}

void keep_aside_child(const char* service, const aside_child_handle& child)
{
    if (child.id <= 0)
        return;
    {
        kept_aside_pool& pool = kept_by_service();
        std::lock_guard<std::mutex> lock(pool.mutex);
        std::vector<aside_child_handle>& waiting = pool.of(service);
        if (waiting.size() < kept_per_service)
        {
            waiting.push_back(child);
            return;
        }
    }
    end_aside_child(child.id, child.channel);
}

int keep_aside_children_ready(const char* service, int count)
{
    const std::size_t wanted = std::min(kept_per_service, std::size_t(std::max(0, count)));
    int started_here = 0;
    for (std::size_t tries = 0; tries < wanted; ++tries)
    {
        if (std::size_t(kept_aside_children(service)) >= wanted)
            break;
        aside_child_handle started;
        started.id = start_aside_child({QByteArray(service)}, &started.channel);
        if (started.id <= 0)
            break;
        ++started_here;
        keep_aside_child(service, started);
    }
    return started_here;
}

void end_kept_aside_children(const char* service)
{
    std::vector<aside_child_handle> ended;
    {
        kept_aside_pool& pool = kept_by_service();
        std::lock_guard<std::mutex> lock(pool.mutex);
        ended.swap(pool.of(service));
    }
    for (const aside_child_handle& child : ended)
        end_aside_child(child.id, child.channel);
}

int kept_aside_children(const char* service)
{
    kept_aside_pool& pool = kept_by_service();
    std::lock_guard<std::mutex> lock(pool.mutex);
    return int(pool.of(service).size());
}

int aside_children_started()
{
    return started_count.load();
}

int kept_aside_children_replaced()
{
    return replaced_count.load();
}

int end_aside_children()
{
    child_list& list = children();
    std::lock_guard<std::mutex> lock(list.mutex);
    for (const pid_t child : list.live)
        ::kill(child, SIGKILL);
    return int(list.live.size());
}
}  // namespace zev
