// Where the allocator puts large blocks. A photo's working images are tens
// of megabytes each and are made and freed at every step; the C library
// would raise its threshold for mapping a block of its own after the first
// such block is freed, and then serve the next ones from its heap, where
// blocks of differing sizes leave holes that the process keeps: its peak
// grows from step to step. Each block from the fixed threshold on is mapped
// apart and given back whole when freed.
#pragma once

#include <cstddef>

namespace zev
{
// The threshold: blocks of at least this many bytes are mapped apart.
constexpr std::size_t large_block_bytes = std::size_t(4) << 20;

// Fixes the threshold for the process (the C library then no longer moves
// it); call before the first large block. False when the library refused.
bool map_large_blocks_apart();
}  // namespace zev
