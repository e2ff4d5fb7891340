// fill and invert: every pixel set to one value, every mask value inverted.
#include <algorithm>
#include <cstdint>
#include <string>

#include <emmintrin.h>

#include <QRect>

#include "toolkit/core/exception.h"
#include "toolkit/image/image_threaded_process.h"
#include "toolkit/image/pixel_rows.h"

namespace zev
{
namespace
{
// One pixel of any depth as the bytes to repeat along a row.
struct fill_pattern
{
    // Eight bytes fit the largest pixel handled here, four 16-bit channels; only the first size
    // bytes count.
    unsigned char bytes[8] = {};
    int size = 0;
};

// The image argument is there for its type alone, which selects the overload. The channels are
// copied in the order the pixel stores them.
template <int N>
fill_pattern pattern_of(const image_unified<image_simple<N>>&, const pixel<N>& value)
{
    fill_pattern pattern;
    std::copy_n(value.channel, N, pattern.bytes);
    pattern.size = N;
    return pattern;
}

fill_pattern pattern_of(const image_unified<image_crossbreed>&, const pixel_argb& value)
{
    fill_pattern pattern;
    std::copy_n(reinterpret_cast<const unsigned char*>(&value), 4, pattern.bytes);
    pattern.size = 4;
    return pattern;
}

// A FreeImage value takes the colour at its own depth: 16-bit words (each
// 8-bit channel x 257) in red, green, blue, alpha order at 8 bytes, the grey
// of the three colour channels at 1.
fill_pattern pattern_of(const image_unified<image_freeimage>& image, const pixel_argb& value)
{
    fill_pattern pattern;
    switch (image.bytes_per_pixel())
    {
    case 1:
        // A plain average with integer division, not a weighted luminance: red 255 with green and
        // blue 0 gives 85.
        pattern.bytes[0] = static_cast<unsigned char>((value.blue + value.green + value.red) / 3);
        pattern.size = 1;
        break;
    case 4:
        std::copy_n(reinterpret_cast<const unsigned char*>(&value), 4, pattern.bytes);
        pattern.size = 4;
        break;
    case 8:
    {
        // The factor 257 stretches 0..255 exactly onto 0..65535: 255 becomes 65535 and 128 becomes
        // 32896.
        const uint16_t words[4] = {uint16_t(value.red * 257), uint16_t(value.green * 257),
                                   uint16_t(value.blue * 257), uint16_t(value.alpha * 257)};
        std::copy_n(reinterpret_cast<const unsigned char*>(words), 8, pattern.bytes);
        pattern.size = 8;
        break;
    }
    default:
        // fill builds the pattern before it starts any band, so a refused depth leaves the pixels
        // as they were.
        throw exception("ERROR: fill does not support images with " + std::to_string(image.bytes_per_pixel()) +
                        " bytes per pixel. Only 1, 4 or 8 bytes per pixel are supported.");
    }
    return pattern;
}

// Writes whole rows and takes only the top and bottom from band. The width must be at least 1,
// because the first pixel is written without a check; fill returns early for an empty image.
void fill_rows(const pixel_rows& image, const fill_pattern& pattern, QRect band)
{
    const std::size_t row_bytes = static_cast<std::size_t>(image.width) * pattern.size;
    for (int y = band.top(); y <= band.bottom(); ++y)
    {
        unsigned char* row = image.row(y);
        // The first pixel, then the row doubles from what is already written.
        std::copy_n(pattern.bytes, pattern.size, row);
        // The chunk is at most what is already written, so source and destination never overlap.
        // Five pixels of 4 bytes make 20 bytes: done goes 4, 8, 16, and the last chunk is cut to
        // 4.
        for (std::size_t done = pattern.size; done < row_bytes;)
        {
            const std::size_t chunk = std::min(done, row_bytes - done);
            std::copy_n(row, chunk, row + done);
            done += chunk;
        }
    }
}
}  // namespace

template <typename Impl>
void image_unified<Impl>::fill(const pixel_type& value)
{
    if (empty())
        return;
    detail::require_argb32(*this, "fill");
    if constexpr (std::is_same_v<Impl, image_simple<1>>)
    {
        const unsigned char byte = value[0];
        image_threaded_process(*this, rect(), [byte](image_unified& image, QRect band) { fill_band(image, band, byte); });
    }
    else
    {
        const fill_pattern pattern = pattern_of(*this, value);
        // The rows are looked up once, before the work is split, and every band writes through
        // this copy.
        const pixel_rows rows = writable_rows(*this);
        image_threaded_process(*this, rect(),
                               [rows, pattern](image_unified&, QRect band) { fill_rows(rows, pattern, band); });
    }
}

// The template's body is visible only in this source file, so a further kind of image needs its
// own line here to link.
template void image_unified<image_simple<1>>::fill(const pixel<1>&);
template void image_unified<image_simple<3>>::fill(const pixel<3>&);
template void image_unified<image_simple<4>>::fill(const pixel<4>&);
template void image_unified<image_freeimage>::fill(const pixel_argb&);
template void image_unified<image_crossbreed>::fill(const pixel_argb&);

namespace detail
{
void invert(image_simple<1>& image)
{
    if (image.pixel_count == 0)
        return;
    unsigned char* const first = reinterpret_cast<unsigned char*>(image.data);
    const int width = image.width;
    // The bands get the address and width by value. Rows lie end to end without padding, so row y
    // starts at y x width, computed in 64 bits because the product can exceed an int.
    image_threaded_process<image_simple<1>>(QRect(0, 0, image.width, image.height), [first, width](QRect band) {
        const __m128i ones = _mm_set1_epi8(static_cast<char>(0xFF));
        for (int y = band.top(); y <= band.bottom(); ++y)
        {
            unsigned char* at = first + static_cast<int64_t>(y) * width;
            unsigned char* const end = at + width;
            // XOR with all ones equals 255 - value: 200 (0xC8) becomes 55 (0x37). A row of 20
            // takes one block of 16 and four single steps, so no store reaches into the next row,
            // which another band may own.
            for (; end - at >= 16; at += 16)
            {
                const __m128i values = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(at), _mm_xor_si128(values, ones));
            }
            for (; at < end; ++at)
                *at = static_cast<unsigned char>(255 - *at);
        }
    });
}
}  // namespace detail
}  // namespace zev
