/*
 * Turns an exception thrown while starting a detached thread into a false return.
 */
#include "toolkit/core/detached_thread.h"

#include <thread>

namespace zev
{
bool start_detached(std::function<void()> body) noexcept
{
    try
    {
        std::thread(std::move(body)).detach();
        return true;
    }
    catch (...)
    {
        return false;
    }
}
}  // namespace zev
