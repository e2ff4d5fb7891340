// Two processor cores for a bench, as a CI runner of two cores has them:
// the bench, everything it starts (the program, its helpers, an Xvfb of its
// own) and the X server of DISPLAY are kept on the same two cores, so that
// the program and its floors compete for them as they would there. On a
// machine of many cores an unpinned run lets the program's threads and
// helpers spread out, which a small machine never sees.
//
// Arguments read (left in place for the bench to skip):
//   --unpinned       no pinning: every core the bench was given
//   --cores=2,3      these cores instead of the first two the bench may use
//
// Made first in main, before any thread: a thread's cores are its own, and
// threads and processes started later inherit them. The X server's cores are
// given back when the object ends.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <dirent.h>
#include <sched.h>
#include <sys/types.h>
#include <unistd.h>

namespace bench
{
class pinned_cores
{
public:
    pinned_cores(int argc, char** argv)
    {
        std::string asked;
        for (int i = 1; i < argc; ++i)
        {
            if (std::strcmp(argv[i], "--unpinned") == 0)
                unpinned = true;
            else if (std::strncmp(argv[i], "--cores=", 8) == 0)
                asked = argv[i] + 8;
        }
        display_given = std::getenv("DISPLAY") != nullptr;
        if (unpinned)
            return;
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
            return;
        if (!asked.empty())
            cores = parse_list(asked);
        else
            for (int cpu = 0; cpu < CPU_SETSIZE && cores.size() < 2; ++cpu)
                if (CPU_ISSET(cpu, &allowed))
                    cores.push_back(cpu);
        cpu_set_t set = as_set(cores);
        if (cores.empty() || sched_setaffinity(0, sizeof set, &set) != 0)
        {
            cores.clear();
            return;
        }
        pin_x_server(set);
    }

    ~pinned_cores()
    {
        if (x_server > 0)
            sched_setaffinity(x_server, sizeof x_server_cores, &x_server_cores);
    }

    pinned_cores(const pinned_cores&) = delete;
    pinned_cores& operator=(const pinned_cores&) = delete;

    // For the figures: "cores 0,1 (X server pinned too)", "unpinned", ...
    std::string description() const
    {
        if (unpinned)
            return "unpinned (--unpinned): every core given";
        if (cores.empty())
            return "unpinned: the cores asked for could not be taken";
        std::string text = "pinned to cores ";
        for (std::size_t i = 0; i < cores.size(); ++i)
            text += (i == 0 ? "" : ",") + std::to_string(cores[i]);
        if (x_server > 0)
            text += " with the X server (pid " + std::to_string(x_server) + ")";
        else if (display_given)
            text += "; the X server of DISPLAY not pinned (not found or not ours)";
        else
            text += " (no DISPLAY: an X server the bench starts runs on them too)";
        return text;
    }

    const std::vector<int>& pinned() const { return cores; }

private:
    static std::vector<int> parse_list(const std::string& list)
    {
        std::vector<int> parsed;
        const char* c = list.c_str();
        while (*c != '\0')
        {
            char* end = nullptr;
            const long cpu = std::strtol(c, &end, 10);
            if (end == c || cpu < 0 || cpu >= CPU_SETSIZE)
                return {};
            parsed.push_back(int(cpu));
            c = *end == ',' ? end + 1 : end;
            if (*end != ',' && *end != '\0')
                return {};
        }
        return parsed;
    }

    static cpu_set_t as_set(const std::vector<int>& list)
    {
        cpu_set_t set;
        CPU_ZERO(&set);
        for (int cpu : list)
            CPU_SET(cpu, &set);
        return set;
    }

    // The X server of DISPLAY (":N" or ":N.S") is the process holding the
    // listening socket /tmp/.X11-unix/XN (by path or abstract name).
    void pin_x_server(const cpu_set_t& set)
    {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || display[0] != ':')
            return;
        const std::string socket_path = "/tmp/.X11-unix/X" + std::to_string(std::atoi(display + 1));
        const std::vector<unsigned long> inodes = listening_inodes(socket_path);
        if (inodes.empty())
            return;
        const pid_t server = holder_of(inodes);
        if (server <= 0 || sched_getaffinity(server, sizeof x_server_cores, &x_server_cores) != 0)
            return;
        if (sched_setaffinity(server, sizeof set, &set) == 0)
            x_server = server;
    }

    static std::vector<unsigned long> listening_inodes(const std::string& socket_path)
    {
        std::vector<unsigned long> inodes;
        FILE* table = std::fopen("/proc/net/unix", "r");
        if (table == nullptr)
            return inodes;
        char line[512];
        while (std::fgets(line, sizeof line, table) != nullptr)
        {
            // "Num RefCount Protocol Flags Type St Inode Path"
            unsigned long inode = 0;
            char path[256] = {};
            if (std::sscanf(line, "%*s %*s %*s %*s %*s %*s %lu %255s", &inode, path) != 2)
                continue;
            const char* name = path[0] == '@' ? path + 1 : path;
            if (socket_path == name)
                inodes.push_back(inode);
        }
        std::fclose(table);
        return inodes;
    }

    static pid_t holder_of(const std::vector<unsigned long>& inodes)
    {
        DIR* proc = opendir("/proc");
        if (proc == nullptr)
            return 0;
        pid_t found = 0;
        while (found == 0)
        {
            const dirent* entry = readdir(proc);
            if (entry == nullptr)
                break;
            char* end = nullptr;
            const long pid = std::strtol(entry->d_name, &end, 10);
            if (end == entry->d_name || *end != '\0')
                continue;
            const std::string fds = std::string("/proc/") + entry->d_name + "/fd";
            DIR* open_files = opendir(fds.c_str());
            if (open_files == nullptr)
                continue;
            while (const dirent* fd = readdir(open_files))
            {
                char target[128] = {};
                const std::string link = fds + "/" + fd->d_name;
                if (readlink(link.c_str(), target, sizeof target - 1) <= 0)
                    continue;
                unsigned long inode = 0;
                if (std::sscanf(target, "socket:[%lu]", &inode) != 1)
                    continue;
                for (unsigned long wanted : inodes)
                    if (inode == wanted)
                        found = pid_t(pid);
            }
            closedir(open_files);
        }
        closedir(proc);
        return found;
    }

    bool unpinned = false;
    bool display_given = false;
    std::vector<int> cores;
    pid_t x_server = 0;
    cpu_set_t x_server_cores{};
};
}  // namespace bench
