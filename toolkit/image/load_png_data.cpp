// load_png_data: fast-PNG bytes held in memory into an image of any kind.
#include <cstdint>
#include <iostream>
#include <limits>
#include <type_traits>
#include <utility>
#include <vector>

#include "toolkit/core/fast_png.h"
#include "toolkit/image/image_unified.h"

namespace zev
{
namespace
{
// The decoded red, green, blue (, alpha) rows in the kind's own layout: blue,
// green, red, alpha for the 4-byte kinds, red, green, blue for
// image_simple<3>, the grey average for image_simple<1>.
template <typename Impl>
Impl from_decoded(const std::vector<uint8_t>& decoded, int width, int height)
{
    // The FreeImage and Qt kinds can come back without pixels, so they are tested before any row
    // is written. The empty image goes back to load_png_data, which then keeps the old one.
    Impl made(width, height);
    if constexpr (std::is_same_v<Impl, image_freeimage>)
    {
        if (!made.is_valid())
            return made;
    }
    if constexpr (std::is_same_v<Impl, image_crossbreed>)
    {
        if (made.isNull())
            return made;
    }
    image_unified<Impl> rows(std::move(made));
    // The decoded rows lie end to end, so this pointer runs on from row to row. The destination
    // asks scan_line for each row instead, because the kind decides where its rows lie.
    const uint8_t* from = decoded.data();
    for (int y = 0; y < height; ++y)
    {
        uint8_t* to = rows.scan_line(y);
        for (int x = 0; x < width; ++x)
        {
            if constexpr (std::is_same_v<Impl, image_simple<1>>)
            {
                // The sum is an int and cannot overflow a byte before the division, which rounds
                // down: 10, 20, 22 gives 52 / 3 = 17. The step of 4 passes over alpha.
                to[x] = static_cast<uint8_t>((from[0] + from[1] + from[2]) / 3);
                from += 4;
            }
            else if constexpr (std::is_same_v<Impl, image_simple<3>>)
            {
                to[3 * x] = from[0];
                to[3 * x + 1] = from[1];
                to[3 * x + 2] = from[2];
                from += 3;
            }
            else
            {
                // Red and blue change places: decoded 10, 20, 30, 255 is stored as 30, 20, 10,
                // 255.
                to[4 * x] = from[2];
                to[4 * x + 1] = from[1];
                to[4 * x + 2] = from[0];
                to[4 * x + 3] = from[3];
                from += 4;
            }
        }
    }
    // A member is not moved implicitly on return; without std::move the image would be copied.
    return std::move(rows.impl);
}
}  // namespace

// Decodes into a buffer, builds a separate image from it and replaces impl only as the last step,
// so every return of false leaves the old image in place.
template <typename Impl>
bool image_unified<Impl>::load_png_data(const unsigned char* data, int64_t size)
{
    if (data == nullptr || size <= 0)
        return false;
    // The decoder takes a 32-bit size. Without this test the cast below would wrap, and 4294967297
    // bytes would be passed as 1.
    if (size > std::numeric_limits<uint32_t>::max())
    {
        std::cerr << "load_png_data: " << size << " bytes are more than a fast PNG file holds." << std::endl;
        return false;
    }
    // This must agree with the steps of from_decoded: 3 bytes a pixel for image_simple<3>, 4 for
    // the others, the grey kind included. A smaller count here would make it read past the buffer.
    constexpr uint32_t wanted_channels = std::is_same_v<Impl, image_simple<3>> ? 3 : 4;
    std::vector<uint8_t> decoded;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t channels_in_file = 0;
    const fast_png_result result = fast_png_decode(data, static_cast<uint32_t>(size), decoded, width, height,
                                                   channels_in_file, wanted_channels);
    // A failed decode keeps the image as it was.
    if (result != fast_png_ok)
    {
        std::cerr << "load_png_data: the data is not a PNG file this program wrote (code " << result
                  << "). The image is left unchanged." << std::endl;
        return false;
    }
    // The decoder accepts at most 2^24 x 2^24 and 2^30 pixels.
    Impl made = from_decoded<Impl>(decoded, static_cast<int>(width), static_cast<int>(height));
    if (kind::empty(made))
        return false;
    impl = std::move(made);
    return true;
}

// The template's body is visible only here, so a further image kind needs its own line or its
// callers do not link.
template bool image_unified<image_simple<1>>::load_png_data(const unsigned char*, int64_t);
template bool image_unified<image_simple<3>>::load_png_data(const unsigned char*, int64_t);
template bool image_unified<image_simple<4>>::load_png_data(const unsigned char*, int64_t);
template bool image_unified<image_freeimage>::load_png_data(const unsigned char*, int64_t);
template bool image_unified<image_crossbreed>::load_png_data(const unsigned char*, int64_t);
}  // namespace zev
