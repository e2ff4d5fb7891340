#include "toolkit/core/aside_child.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <initializer_list>
#include <mutex>
#include <thread>
#include <vector>

namespace zev
{
namespace
{
// Every child started and not yet reaped: the program's end kills them all.
std::mutex children_mutex;
std::vector<pid_t> live_children;

void forget_child(pid_t child)
{
    std::lock_guard<std::mutex> lock(children_mutex);
    live_children.erase(std::remove(live_children.begin(), live_children.end(), child), live_children.end());
}
}  // namespace

pid_t start_aside_child(aside_service serve, void* context, int* channel)
{
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return -1;
    const pid_t started = ::fork();
    if (started == 0)
    {
        // Its end becomes standard input; nothing else of this process
        // (no socket, no listening port, no lock) stays open in it.
        if (::dup2(ends[1], STDIN_FILENO) < 0)
            ::_exit(1);
#ifdef SYS_close_range
        if (::syscall(SYS_close_range, 3u, ~0u, 0u) != 0)
#endif
            for (int descriptor = 3; descriptor < 65536; ++descriptor)
                ::close(descriptor);
        struct sigaction standard = {};
        standard.sa_handler = SIG_DFL;
        sigemptyset(&standard.sa_mask);
        for (const int stop : {SIGTERM, SIGINT, SIGHUP, SIGPIPE})
            ::sigaction(stop, &standard, nullptr);
        ::prctl(PR_SET_NAME, "veltrim-aside", 0, 0, 0);
        serve(STDIN_FILENO, context);
        ::_exit(0);
    }
    const int saved = errno;
    ::close(ends[1]);
    if (started < 0)
    {
        ::close(ends[0]);
        errno = saved;
        return -1;
    }
    *channel = ends[0];
    std::lock_guard<std::mutex> lock(children_mutex);
    live_children.push_back(started);
    return started;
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
    std::lock_guard<std::mutex> lock(children_mutex);
    for (const pid_t child : live_children)
        ::kill(child, SIGKILL);
    return int(live_children.size());
}
}  // namespace zev
