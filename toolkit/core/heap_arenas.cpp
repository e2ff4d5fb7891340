/*
 * Caps the C library's heap count through mallopt, but only when getrlimit reports a finite soft
 * address-space limit.
 */
#include "toolkit/core/heap_arenas.h"

#include <malloc.h>
#include <sys/resource.h>

namespace zev
{
bool bound_heaps_under_address_limit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return false;
    return ::mallopt(M_ARENA_MAX, heaps_under_address_limit) == 1;
}
}  // namespace zev
