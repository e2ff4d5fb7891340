#include "toolkit/image/decode_destination.h"

#include <utility>

#include "toolkit/image/block_pool.h"

namespace zev::decode_destination
{
namespace
{
thread_local lender current;
}  // namespace

lent::lent(lender lend) : before(std::exchange(current, std::move(lend))) {}

lent::~lent()
{
    current = std::move(before);
}

unsigned char* take(std::size_t bytes)
{
    if (current)
    {
        if (unsigned char* lent_memory = current(bytes))
            return lent_memory;
    }
    return block_pool::take(bytes);
}
}  // namespace zev::decode_destination
