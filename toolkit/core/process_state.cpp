#include "toolkit/core/process_state.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace zev
{
namespace
{
// The state letter of the process in /proc; 0 when it is gone.
char state_of(pid_t pid)
{
    if (pid <= 0)
        return 0;
    char path[32];
    std::snprintf(path, sizeof path, "/proc/%d/stat", int(pid));
    const int descriptor = ::open(path, O_RDONLY | O_CLOEXEC);
    if (descriptor < 0)
        return 0;
    char text[512];
    ssize_t length = 0;
    while ((length = ::read(descriptor, text, sizeof text - 1)) < 0 && errno == EINTR)
    {
    }
    ::close(descriptor);
    if (length <= 0)
        return 0;
    text[length] = '\0';
    // "<pid> (<name>) <state> ...": the name may hold any character.
    const char* name_end = std::strrchr(text, ')');
    if (name_end == nullptr || name_end + 2 >= text + length)
        return 0;
    return name_end[2];
}
}  // namespace

bool process_stopped(pid_t pid)
{
    const char state = state_of(pid);
    return state == 'T' || state == 't';
}

bool process_runnable(pid_t pid)
{
    return state_of(pid) == 'R';
}

bool process_can_answer(pid_t pid)
{
    switch (state_of(pid))
    {
    case 0:
    case 'T':  // stopped
    case 't':  // stopped by a tracer
    case 'Z':  // ended, not reaped
    case 'X':
        return false;
    default:
        return true;
    }
}
}  // namespace zev
