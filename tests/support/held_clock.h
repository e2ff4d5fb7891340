// The program's clock held still, moved only by the test; the real clock
// comes back with the guard. Rules that wait between passes (the subject's
// box searched at most every 0.1 s) then see the time the test sets,
// however slowly the machine runs.
#pragma once

#include <chrono>

#include "toolkit/core/steady_clock.h"

namespace test_support
{
class held_clock
{
public:
    held_clock() : now(zev::steady_now())
    {
        zev::set_steady_clock_source([this] { return now; });
    }
    ~held_clock() { zev::set_steady_clock_source({}); }
    held_clock(const held_clock&) = delete;
    held_clock& operator=(const held_clock&) = delete;

    void advance(std::chrono::milliseconds by) { now += by; }

private:
    zev::steady_time now;
};
}  // namespace test_support
