/*
 * Gives the time from an installed function if there is one, otherwise from the real clock; one
 * mutex guards the function.
 */
#include "toolkit/core/steady_clock.h"

#include <mutex>
#include <utility>

namespace zev
{
namespace
{
std::mutex& source_mutex()
{
    static std::mutex mutex;
    return mutex;
}

std::function<steady_time()>& installed_source()
{
    static std::function<steady_time()> source;
    return source;
}
}  // namespace

steady_time steady_now()
{
    {
        // Held while the source runs, so a source must not call steady_now itself.
        std::lock_guard<std::mutex> lock(source_mutex());
        if (installed_source())
            return installed_source()();
    }
    return std::chrono::steady_clock::now();
}

void set_steady_clock_source(std::function<steady_time()> source)
{
    std::lock_guard<std::mutex> lock(source_mutex());
    installed_source() = std::move(source);
}
}  // namespace zev
