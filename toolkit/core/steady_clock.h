// The program's one reading of the monotonic clock. Rules that compare times
// (a pass at most every 0.1 s, a file-open following another within a second)
// read it here, so that tests can set the time instead of waiting for it.
#pragma once

#include <chrono>
#include <functional>

namespace zev
{
using steady_time = std::chrono::steady_clock::time_point;

// std::chrono::steady_clock::now(), or the installed source. Any thread.
steady_time steady_now();

// Installs a source of the time (tests); an empty function brings back the
// real clock. Install while no other thread reads the clock.
void set_steady_clock_source(std::function<steady_time()> source);
}  // namespace zev
