// What a process spent besides wall time: its minor page faults (the first
// touch of fresh memory), its processor time over all its threads, and its
// resident memory, current and peak, as the kernel counts them.
#pragma once

#include <cstdio>
#include <cstring>

#include <sys/resource.h>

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
}  // namespace bench
