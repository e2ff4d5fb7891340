// The working memory of one filter call: an uninitialised, 64-byte aligned
// block. Blocks are recycled: the two most recently released ones are kept
// and handed to the next calls that fit them (at least their size, at most
// four times it), because first touching fresh pages of a 24-megapixel
// temporary image costs more than a blur pass, and callers blur the same
// image size several times in a row. So at most two blocks stay allocated
// between calls; release_cached() frees them. Throws std::bad_alloc.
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
    std::size_t capacity_ = 0;
};
}  // namespace zev
