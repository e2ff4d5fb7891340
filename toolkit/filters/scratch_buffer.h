// The working memory of one filter call: an uninitialised, 64-byte aligned
// block. Blocks are recycled: the most recently released one is kept and
// handed to the next call that fits it (at least its size, at most four times
// it), because first touching fresh pages of a 24-megapixel temporary image
// costs more than a blur pass, and callers blur the same image size several
// times in a row. So at most one block stays allocated between calls.
// Throws std::bad_alloc.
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

    // Frees the block kept for the next call, if any.
    static void release_cached();

private:
    unsigned char* data_ = nullptr;
    std::size_t capacity_ = 0;
};
}  // namespace zev
