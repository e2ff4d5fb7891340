// The fast PNG encoder's pixel compressors. Each one filters the rows (None
// for the first, Up below it) and codes them (a filter byte, then width x
// channels bytes per row) as one zlib stream holding a single dynamic deflate
// block whose only matches are runs of the pixel to the left. They return the
// size of the stream written at out, or 0 when it does not fit in capacity
// bytes (the caller then stores the rows).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zev
{
namespace fast_png_impl
{
// The built-in code: one pass over the rows.
size_t compress_one_pass(const uint8_t* pixels, uint32_t width, uint32_t height, uint32_t channels, uint8_t* out,
                         size_t capacity);

// A code built from the image's own symbol counts: one pass to count, one to
// write.
size_t compress_two_pass(const uint8_t* pixels, uint32_t width, uint32_t height, uint32_t channels, uint8_t* out,
                         size_t capacity);

// Appends the zlib stream of the rows in stored blocks, every row with filter
// byte 0 (None).
void deflate_stored(const uint8_t* pixels, uint32_t width, uint32_t height, uint32_t channels,
                    std::vector<uint8_t>& out);

// row = current - above, byte by byte modulo 256 (the Up filter).
void subtract_row(uint8_t* row, const uint8_t* current, const uint8_t* above, size_t size);
}  // namespace fast_png_impl
}  // namespace zev
