#include "toolkit/core/aside_child.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <initializer_list>
#include <thread>

namespace zev
{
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
        return;
    // Its wait is interruptible: a stop ends this thread as any other.
    std::thread([child] {
        int ended = 0;
        while (::waitpid(child, &ended, 0) < 0 && errno == EINTR)
        {
        }
    }).detach();
}
}  // namespace zev
