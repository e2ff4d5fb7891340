#include "toolkit/core/child_spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <initializer_list>

extern char** environ;

namespace zev
{
namespace
{
// The descriptors of this process moved out of the way of the numbers they
// take in the child (one given as 3 while another goes to 3 would be closed
// by that other's move), closed again once the child has started.
class moved_descriptors
{
public:
    moved_descriptors(std::vector<std::pair<int, int>> given, int highest) : pairs(std::move(given))
    {
        for (auto& [from, to] : pairs)
        {
            if (from == to || from > highest)
                continue;
            const int moved = ::fcntl(from, F_DUPFD_CLOEXEC, highest + 1);
            if (moved < 0)
            {
                failed = errno;
                return;
            }
            made.push_back(moved);
            from = moved;
        }
    }
    ~moved_descriptors()
    {
        for (const int descriptor : made)
            ::close(descriptor);
    }
    moved_descriptors(const moved_descriptors&) = delete;
    moved_descriptors& operator=(const moved_descriptors&) = delete;

    std::vector<std::pair<int, int>> pairs;
    int failed = 0;

private:
    std::vector<int> made;
};
}  // namespace

int spawn_child(const child_start& start, pid_t* started)
{
    std::vector<char*> argv{const_cast<char*>(start.program.constData())};
    for (const QByteArray& argument : start.arguments)
        argv.push_back(const_cast<char*>(argument.constData()));
    argv.push_back(nullptr);
    std::vector<char*> environment;
    if (start.environment != nullptr)
    {
        for (const std::string& entry : *start.environment)
            environment.push_back(const_cast<char*>(entry.c_str()));
        environment.push_back(nullptr);
    }

    int highest = STDERR_FILENO;
    for (const auto& [from, to] : start.descriptors)
        highest = std::max(highest, to);
    const moved_descriptors descriptors(start.descriptors, highest);
    if (descriptors.failed != 0)
        return descriptors.failed;

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    if (posix_spawn_file_actions_init(&actions) != 0)
        return ENOMEM;
    if (posix_spawnattr_init(&attributes) != 0)
    {
        posix_spawn_file_actions_destroy(&actions);
        return ENOMEM;
    }
    // A descriptor given at its own number loses close-on-exec too.
    int error = 0;
    for (const auto& [from, to] : descriptors.pairs)
        if (error == 0)
            error = posix_spawn_file_actions_adddup2(&actions, from, to);
    // Nothing else of this process (no socket, no listening port, no lock)
    // stays open in it.
    if (error == 0)
        error = posix_spawn_file_actions_addclosefrom_np(&actions, highest + 1);
    sigset_t none;
    sigemptyset(&none);
    sigset_t stops;
    sigemptyset(&stops);
    for (const int stop : {SIGTERM, SIGINT, SIGHUP, SIGPIPE})
        sigaddset(&stops, stop);
    short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
    if (start.own_group)
        flags |= POSIX_SPAWN_SETPGROUP;
    if (error == 0)
        error = posix_spawnattr_setsigmask(&attributes, &none);
    if (error == 0)
        error = posix_spawnattr_setsigdefault(&attributes, &stops);
    if (error == 0 && start.own_group)
        error = posix_spawnattr_setpgroup(&attributes, 0);
    if (error == 0)
        error = posix_spawnattr_setflags(&attributes, flags);
    if (error == 0)
        error = posix_spawn(started, argv[0], &actions, &attributes, argv.data(),
                            start.environment != nullptr ? environment.data() : environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return error;
}
}  // namespace zev
