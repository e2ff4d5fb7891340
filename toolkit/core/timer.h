// A scoped profiling timer on the monotonic clock. While it lives, checkpoints
// mark the end of each step; when it is destroyed with enabled set, it writes
// the total, each step and the rest " to end" to standard output, with a
// throughput in GB/s where a byte count was given.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace zev
{
struct timer_checkpoint
{
    std::string label;  // the index, then a blank and the name when one was given
    std::chrono::steady_clock::time_point time;
    int32_t bytes = 0;
};

class timer
{
public:
    explicit timer(std::string timer_name = {}, bool print = true, uint64_t byte_count = 0);
    ~timer();
    timer(const timer&) = delete;
    timer& operator=(const timer&) = delete;

    void checkpoint(const std::string& checkpoint_name = {}, int32_t checkpoint_bytes = 0);

    std::string name;
    std::vector<timer_checkpoint> checkpoints;
    bool enabled;
    uint64_t bytes;
    std::chrono::steady_clock::time_point start;
};
}  // namespace zev
