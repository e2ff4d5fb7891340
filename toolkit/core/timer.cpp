/*
 * Measures the time from construction to destruction and prints it, split into steps at the
 * checkpoints. Each checkpoint stores only a label, a time and a byte count; the differences are
 * worked out in the destructor, so no output is written between steps.
 */
#include "toolkit/core/timer.h"

#include <iostream>

#include "toolkit/core/console_lines.h"

namespace zev
{
namespace
{
// Whole microseconds, in seconds.
double seconds_between(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to)
{
    const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(to - from).count();
    // The integer division drops the part below a microsecond: 1234567 ns becomes 1234, then
    // 0.001234 s.
    return static_cast<double>(nanoseconds / 1000) / 1000000.0;
}

double gigabytes_per_second(double byte_count, double seconds)
{
    // Each factor is 1/1024, so the unit is 2^30 bytes: 2147483648 bytes in 2 s give 1.
    return byte_count / seconds * 0.0009765625 * 0.0009765625 * 0.0009765625;
}
}  // namespace

timer::timer(std::string timer_name, bool print, uint64_t byte_count)
    : name(std::move(timer_name)), enabled(print), bytes(byte_count), start(std::chrono::steady_clock::now())
{
}

void timer::checkpoint(const std::string& checkpoint_name, int32_t checkpoint_bytes)
{
    // Taken before the push, so numbering starts at 0.
    std::string label = std::to_string(static_cast<uint64_t>(checkpoints.size()));
    if (!checkpoint_name.empty())
        label += " " + checkpoint_name;
    checkpoints.push_back({std::move(label), std::chrono::steady_clock::now(), checkpoint_bytes});
}

timer::~timer()
{
    if (!enabled || !timings_printed())
        return;
    const double total = seconds_between(start, std::chrono::steady_clock::now());
    if (!name.empty())
    {
        std::cout << total << " \t<- " << name;
        // A span under one microsecond truncates to 0, and the rate would divide by it.
        if (bytes != 0 && total > 0)
            std::cout << " \t" << gigabytes_per_second(static_cast<double>(bytes), total) << " GB/s";
        std::cout << std::endl;
    }
    else
    {
        std::cout << "timer time: " << total << std::endl;
    }

    if (checkpoints.empty())
        return;
    // A step runs from the preceding checkpoint, the first one from construction.
    auto previous = start;
    for (const auto& point : checkpoints)
    {
        const double step = seconds_between(previous, point.time);
        std::cout << "  " << step << " \t<- " << point.label;
        if (point.bytes != 0 && step > 0)
            std::cout << " \t" << gigabytes_per_second(static_cast<double>(point.bytes), step) << " GB/s";
        std::cout << std::endl;
        previous = point.time;
    }
    std::cout << "  " << seconds_between(previous, std::chrono::steady_clock::now()) << " to end" << std::endl;
}
}  // namespace zev
