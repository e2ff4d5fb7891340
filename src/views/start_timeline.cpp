#include "src/views/start_timeline.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include <unistd.h>

namespace views
{
namespace
{
// Milliseconds between the process's start (as the kernel counts it, in
// clock ticks since boot) and now on the same clock.
double milliseconds_since_process_start()
{
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    const double now_ms = double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
    static const double start_ms = [] {
        FILE* stat = std::fopen("/proc/self/stat", "r");
        if (stat == nullptr)
            return -1.0;
        char buffer[1024] = {};
        const std::size_t got = std::fread(buffer, 1, sizeof buffer - 1, stat);
        std::fclose(stat);
        buffer[got] = '\0';
        // The command name may hold blanks: the fields follow its closing bracket.
        const char* field = std::strrchr(buffer, ')');
        if (field == nullptr)
            return -1.0;
        // Field 22 (starttime) is the 20th after the name.
        for (int i = 0; i < 20 && field != nullptr; ++i)
            field = std::strchr(field + 1, ' ');
        if (field == nullptr)
            return -1.0;
        const double ticks = std::strtod(field + 1, nullptr);
        return ticks * 1000.0 / double(sysconf(_SC_CLK_TCK));
    }();
    return start_ms < 0 ? 0.0 : now_ms - start_ms;
}
}  // namespace

bool start_timeline_asked()
{
    static const bool asked = [] {
        const char* value = std::getenv("VELTRIM_START_TIMELINE");
        return value != nullptr && *value != '\0' && std::strcmp(value, "0") != 0;
    }();
    return asked;
}

void mark_start_step(const char* step)
{
    if (!start_timeline_asked())
        return;
    char line[256];
    // Beside the wall time, the processor time of the calling thread (the
    // GUI thread's): what the step cost it, whatever else the machine runs.
    timespec cpu{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
    const double cpu_ms = double(cpu.tv_sec) * 1000.0 + double(cpu.tv_nsec) / 1e6;
    const int length =
        std::snprintf(line, sizeof line, "start %8.1f %7.1f %s\n", milliseconds_since_process_start(), cpu_ms, step);
    if (length > 0)
        (void)!::write(STDERR_FILENO, line, std::size_t(length < int(sizeof line) ? length : int(sizeof line) - 1));
}
}  // namespace views
