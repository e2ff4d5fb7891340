// A process-wide function that tests may put another in place of (a seam for
// memory figures, say); reading and replacing it are safe from any thread.
#pragma once

#include <mutex>
#include <utility>

namespace zev
{
template <typename Function>
class swappable_function
{
public:
    // Puts next in place and returns the one it replaces.
    Function exchange(Function next)
    {
        std::lock_guard<std::mutex> lock(mutex);
        std::swap(function, next);
        return next;
    }
    // A copy of the function in place now (empty when none was set).
    Function get() const
    {
        std::lock_guard<std::mutex> lock(mutex);
        return function;
    }

private:
    mutable std::mutex mutex;
    Function function;
};
}  // namespace zev
