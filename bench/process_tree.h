// Ending a started program with everything it started. A program killed
// alone leaves its helpers (decoders, ExifTool) to notice and end on their
// own time, and whatever the bench starts next would share the machine with
// them: each program measured must start on a machine as quiet as the first.
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <thread>

#include <dirent.h>
#include <signal.h>
#include <sys/types.h>

namespace bench
{
// The parent and process group of a living process, from /proc/<pid>/stat;
// false when it is gone or a zombie.
inline bool parent_and_group(pid_t pid, pid_t& parent, pid_t& group)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", int(pid));
    FILE* stat = std::fopen(path, "r");
    if (stat == nullptr)
        return false;
    char buffer[512];
    const std::size_t read = std::fread(buffer, 1, sizeof buffer - 1, stat);
    std::fclose(stat);
    buffer[read] = '\0';
    // "pid (name) state ppid pgrp ...": the name may hold spaces and parentheses.
    const char* after_name = nullptr;
    for (const char* c = buffer; *c != '\0'; ++c)
        if (*c == ')')
            after_name = c;
    char state = 0;
    int parent_id = -1;
    int group_id = -1;
    if (after_name == nullptr || std::sscanf(after_name + 1, " %c %d %d", &state, &parent_id, &group_id) != 3 ||
        state == 'Z')
        return false;
    parent = pid_t(parent_id);
    group = pid_t(group_id);
    return true;
}

inline bool alive(pid_t pid)
{
    pid_t parent = 0;
    pid_t group = 0;
    return parent_and_group(pid, parent, group);
}

// Every living process root started: its descendants, and the members of
// the process groups root and they lead (a helper that forks its workers
// off, leaving them to init, keeps them in its group).
inline std::set<pid_t> descendants_of(pid_t root)
{
    std::set<pid_t> found{root};
    for (bool grew = true; grew;)
    {
        grew = false;
        DIR* proc = opendir("/proc");
        if (proc == nullptr)
            break;
        while (const dirent* entry = readdir(proc))
        {
            char* end = nullptr;
            const long pid = std::strtol(entry->d_name, &end, 10);
            pid_t parent = 0;
            pid_t group = 0;
            if (end == entry->d_name || *end != '\0' || found.count(pid_t(pid)) != 0 ||
                !parent_and_group(pid_t(pid), parent, group))
                continue;
            if (found.count(parent) != 0 || found.count(group) != 0)
            {
                found.insert(pid_t(pid));
                grew = true;
            }
        }
        closedir(proc);
    }
    found.erase(root);
    return found;
}

// Kills root's descendants (root itself is the caller's to kill and reap)
// and waits, up to ten seconds, until none of them runs any more. Root and
// every helper found are stopped first, until a look finds no helper not
// yet stopped: a process still running could start another (the program a
// new decoder or file helper, ExifTool a child) between the look and the
// kill, and that one would outlive the round.
inline void kill_descendants(pid_t root)
{
    kill(root, SIGSTOP);
    std::set<pid_t> helpers;
    for (bool grew = true; grew;)
    {
        grew = false;
        for (pid_t helper : descendants_of(root))
            if (helpers.insert(helper).second)
            {
                kill(helper, SIGSTOP);
                grew = true;
            }
    }
    for (pid_t helper : helpers)
        kill(helper, SIGKILL);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (pid_t helper : helpers)
        while (alive(helper) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
}
}  // namespace bench
