// A thread of its own for work nobody joins. Where no thread can start (an
// inherited address-space or thread limit), the caller hears so instead of
// an exception that would end the program out of an event handler, and
// decides: run the work itself, or do without it.
#pragma once

#include <functional>

namespace zev
{
// Starts body on a detached thread; false (body not run) when the thread
// cannot start.
bool start_detached(std::function<void()> body) noexcept;
}  // namespace zev
