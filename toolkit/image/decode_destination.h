// Where the pixels of a decoded photo go: by default a fresh block of the
// block pool. The decoder process lends the program's shared memory
// instead, so that a photo is decoded where the program takes it over and
// is not copied there afterwards.
#pragma once

#include <cstddef>
#include <functional>

namespace zev::decode_destination
{
// Memory of at least `bytes` for a photo's pixels, or null when none can be
// lent for them.
using lender = std::function<unsigned char*(std::size_t bytes)>;

// While it lives, photos decoded on this thread ask `lend` for their pixels
// first. What it lends stays the lender's: it must outlive the images
// decoded into it, and block_pool::give_back leaves it alone.
class lent
{
public:
    explicit lent(lender lend);
    ~lent();
    lent(const lent&) = delete;
    lent& operator=(const lent&) = delete;

private:
    lender before;
};

// Memory for the pixels of a photo of `bytes`: the lender's, else a block of
// the block pool (block_pool::take, which throws std::bad_alloc).
unsigned char* take(std::size_t bytes);
}  // namespace zev::decode_destination
