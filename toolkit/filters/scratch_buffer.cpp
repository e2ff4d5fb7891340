/*
 * Ties one pool block to an object's lifetime: construction takes it, destruction hands it back
 * for reuse.
 */
#include "toolkit/filters/scratch_buffer.h"

#include "toolkit/image/block_pool.h"

namespace zev
{
scratch_buffer::scratch_buffer(std::size_t bytes) : data_(block_pool::take(bytes))
{
}

scratch_buffer::~scratch_buffer()
{
    block_pool::give_back(data_);
}

void scratch_buffer::release_cached()
{
    block_pool::release_cached();
}
}  // namespace zev
