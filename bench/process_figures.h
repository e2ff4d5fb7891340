// What a process spent besides wall time: its minor page faults (the first
// touch of fresh memory), its processor time over all its threads, and its
// resident memory, current and peak, as the kernel counts them.
#pragma once

#include <cstdio>
#include <cstring>
#include <algorithm>
#include <map>
#include <set>
#include <string>

#include <sys/resource.h>
#include <sys/types.h>

#include "bench/process_tree.h"

namespace bench
{
struct process_counts
{
    long minor_faults = 0;
    double cpu_ms = 0;

    static process_counts now()
    {
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        process_counts counts;
        counts.minor_faults = usage.ru_minflt;
        counts.cpu_ms = (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                        (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
        return counts;
    }
};

// A line "VmHWM:" or "VmRSS:" of /proc/self/status in MiB; -1 when unread.
inline double status_mib(const char* key)
{
    FILE* status = std::fopen("/proc/self/status", "r");
    if (status == nullptr)
        return -1;
    char line[256];
    double mib = -1;
    const std::size_t key_length = std::strlen(key);
    while (std::fgets(line, sizeof line, status) != nullptr)
        if (std::strncmp(line, key, key_length) == 0)
        {
            long kib = 0;
            if (std::sscanf(line + key_length, "%ld", &kib) == 1)
                mib = kib / 1024.0;
            break;
        }
    std::fclose(status);
    return mib;
}

inline double peak_resident_mib()
{
    return status_mib("VmHWM:");
}

inline double resident_mib()
{
    return status_mib("VmRSS:");
}

// A process's proportional set in MiB (its own pages whole, each page shared
// with other processes divided among them: what it costs the machine), from
// /proc/<pid>/smaps_rollup; -1 when unread.
inline double proportional_set_mib(int pid)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/smaps_rollup", pid);
    FILE* rollup = std::fopen(path, "r");
    if (rollup == nullptr)
        return -1;
    char line[256];
    double mib = -1;
    while (std::fgets(line, sizeof line, rollup) != nullptr)
    {
        long kib = 0;
        if (std::strncmp(line, "Pss:", 4) == 0 && std::sscanf(line + 4, "%ld", &kib) == 1)
        {
            mib = kib / 1024.0;
            break;
        }
    }
    std::fclose(rollup);
    return mib;
}

// A process's name as the kernel has it (at most 15 characters).
inline std::string process_name(int pid)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/comm", pid);
    FILE* comm = std::fopen(path, "r");
    if (comm == nullptr)
        return std::string();
    char name[64] = {};
    if (std::fgets(name, sizeof name, comm) == nullptr)
        name[0] = '\0';
    std::fclose(comm);
    std::string kept(name);
    while (!kept.empty() && kept.back() == '\n')
        kept.pop_back();
    return kept;
}

// Starts the peak over from the memory resident now; false where the kernel
// does not allow it.
inline bool reset_peak_resident()
{
    FILE* refs = std::fopen("/proc/self/clear_refs", "w");
    if (refs == nullptr)
        return false;
    const bool ok = std::fputs("5", refs) >= 0;
    return std::fclose(refs) == 0 && ok;
}

// What the program's processes hold together: the program's own (root) and
// every helper it started, by name, but for not_the_programs and what that
// one started (0: none left out). Proportional sets: a page a helper shares
// with the program (a fork's) is counted once, divided among them.
struct program_memory
{
    double own_mib = 0;
    struct helpers
    {
        int count = 0;
        double mib = 0;
        double largest_mib = 0;
    };
    std::map<std::string, helpers> by_name;
    double total_mib = 0;
};

inline program_memory memory_of_the_program(pid_t root, pid_t not_the_programs = 0)
{
    program_memory figures;
    figures.own_mib = proportional_set_mib(int(root));
    figures.total_mib = figures.own_mib;
    std::set<pid_t> others;
    if (not_the_programs > 0)
    {
        others = descendants_of(not_the_programs);
        others.insert(not_the_programs);
    }
    for (const pid_t helper : descendants_of(root))
    {
        const double mib = proportional_set_mib(int(helper));
        if (others.count(helper) != 0 || mib < 0)
            continue;
        program_memory::helpers& named = figures.by_name[process_name(int(helper))];
        ++named.count;
        named.mib += mib;
        named.largest_mib = std::max(named.largest_mib, mib);
        figures.total_mib += mib;
    }
    return figures;
}
}  // namespace bench
