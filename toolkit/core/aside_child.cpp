#include "toolkit/core/aside_child.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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
#include <thread>
#include <vector>

#include "toolkit/core/child_spawn.h"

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
        std::thread([this] { work(); }).detach();
    }

    pid_t start(std::function<pid_t()> job)
    {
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
};

starter& the_starter()
{
    static starter* made = new starter;  // never destroyed: its thread outlives static objects
    return *made;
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

bool aside_child_arguments(int argc, char* argv[], int* service)
{
    if (argc < 4 || std::strcmp(argv[1], "--parent") != 0)
        return false;
    const long parent = std::atol(argv[2]);
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (parent <= 0 || ::getppid() != pid_t(parent))
        return false;
    *service = 3;
    return true;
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
    // program's end ends it as any other.
    std::thread([child] {
        int ended = 0;
        while (::waitpid(child, &ended, 0) < 0 && errno == EINTR)
        {
        }
        forget_child(child);
    }).detach();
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
