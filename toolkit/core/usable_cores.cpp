/*
 * Counts the bits set in the kernel's affinity mask, else asks the standard library.
 */
#include "toolkit/core/usable_cores.h"

#include <algorithm>
#include <thread>

#include <sched.h>

namespace zev
{
int usable_core_count()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0)
    {
        const int count = CPU_COUNT(&allowed);
        if (count > 0)
            return count;
    }
    // hardware_concurrency returns 0 when it cannot tell, hence the floor of 1.
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}
}  // namespace zev
