// The working memory of one filter call: an uninitialised, 64-byte aligned
// block from the recycled block pool (toolkit/image/block_pool.h), because
// first touching fresh pages of a 24-megapixel temporary image costs more
// than a blur pass, and callers blur the same image size several times in a
// row. Throws std::bad_alloc.
#pragma once

#include <cstddef>

namespace zev
{
class scratch_buffer
{
public:
    explicit scratch_buffer(std::size_t bytes);
    ~scratch_buffer();
    scratch_buffer(const scratch_buffer&) = delete;
    scratch_buffer& operator=(const scratch_buffer&) = delete;

    unsigned char* data() const { return data_; }

    // Frees the blocks kept for later calls (for example when the program
    // lets its large images go).
    static void release_cached();

private:
    unsigned char* data_ = nullptr;
};
}  // namespace zev
