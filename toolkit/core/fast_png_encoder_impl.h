// The fast PNG encoder's pixel compressors. Each one codes the Up-filtered
// rows (a filter byte, then width x channels bytes per row) as one zlib stream
// holding a single dynamic deflate block whose only matches are runs of the
// pixel to the left. They return the size of the stream written at out, or 0
// when it does not fit in capacity bytes (the caller then stores the rows).
#pragma once

#include <cstddef>
#include <cstdint>

namespace zev
{
namespace fast_png_impl
{
// The built-in code: one pass over the filtered rows.
size_t compress_one_pass(const uint8_t* filtered, uint32_t width, uint32_t height, uint32_t channels, uint8_t* out,
                         size_t capacity);

// A code built from the image's own symbol counts: one pass to count, one to
// write.
size_t compress_two_pass(const uint8_t* filtered, uint32_t width, uint32_t height, uint32_t channels, uint8_t* out,
                         size_t capacity);

// The zlib stream of stored blocks for size bytes; false when it does not fit.
bool deflate_stored(const uint8_t* data, size_t size, uint8_t* out, size_t capacity, size_t& written);
}  // namespace fast_png_impl
}  // namespace zev
