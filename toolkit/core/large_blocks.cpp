/*
 * Sets the C library's mapping threshold; mallopt returns 1 on success.
 */
#include "toolkit/core/large_blocks.h"

#include <malloc.h>

namespace zev
{
bool map_large_blocks_apart()
{
    return ::mallopt(M_MMAP_THRESHOLD, static_cast<int>(large_block_bytes)) == 1;
}
}  // namespace zev
