// What the image value needs to know of each pixel holder, in one place: its
// pixel type, size, depth and where row y begins. image_unified reads the
// holders only through this.
#pragma once

#include <cstdint>

#include "toolkit/image/image_crossbreed.h"
#include "toolkit/image/image_freeimage.h"
#include "toolkit/image/image_simple.h"
#include "toolkit/image/pixel.h"

namespace zev
{
// Declared without a body, so that a holder with no specialisation fails to compile. The
// specialisations offer the same names and call forms, which lets template code treat the holders
// alike; a new holder needs the full set.
template <typename Impl>
struct image_kind;

template <int N>
struct image_kind<image_simple<N>>
{
    using pixel_type = pixel<N>;
    static constexpr bool is_simple = true;
    static int width(const image_simple<N>& image) { return image.width; }
    static int height(const image_simple<N>& image) { return image.height; }
    static int bytes_per_pixel(const image_simple<N>&) { return N; }
    static bool empty(const image_simple<N>& image) { return image.pixel_count == 0; }
    // Rows are taken as packed, without padding: 5 one-byte pixels give a pitch of 5, where the
    // FreeImage holder reports 8. Code shared between holders must therefore step by pitch, not by
    // width times depth.
    static int64_t pitch(const image_simple<N>& image) { return static_cast<int64_t>(image.width) * N; }
    static unsigned char* scan_line(image_simple<N>& image, int y)
    {
        return reinterpret_cast<unsigned char*>(image.row(y));
    }
    static const unsigned char* scan_line(const image_simple<N>& image, int y)
    {
        return reinterpret_cast<const unsigned char*>(image.row(y));
    }
};

template <>
struct image_kind<image_freeimage>
{
    using pixel_type = pixel_argb;  // at 4 bytes per pixel; check the depth first
    static constexpr bool is_simple = false;
    static int width(const image_freeimage& image) { return image.width(); }
    static int height(const image_freeimage& image) { return image.height(); }
    static int bytes_per_pixel(const image_freeimage& image) { return image.bytes_per_pixel(); }
    // Bitmaps of less than 8 bits per pixel count as empty too, because is_valid() rejects them.
    static bool empty(const image_freeimage& image) { return !image.is_valid() || image.width() == 0; }
    static int64_t pitch(const image_freeimage& image) { return image.pitch(); }
    // Unlike the Qt holder's writable row, this one does not detach: pixels shared through
    // share_pixels_of() would change in both images.
    static unsigned char* scan_line(image_freeimage& image, int y) { return image.scan_line(y); }
    static const unsigned char* scan_line(const image_freeimage& image, int y) { return image.scan_line(y); }
};

template <>
struct image_kind<image_crossbreed>
{
    using pixel_type = pixel_argb;
    static constexpr bool is_simple = false;
    static int width(const image_crossbreed& image) { return image.width(); }
    static int height(const image_crossbreed& image) { return image.height(); }
    static int bytes_per_pixel(const image_crossbreed& image) { return image.bytes_per_pixel(); }
    static bool empty(const image_crossbreed& image) { return image.isNull(); }
    static int64_t pitch(const image_crossbreed& image) { return image.bytesPerLine(); }
    // Writable rows detach the pixels from any other image sharing them.
    static unsigned char* scan_line(image_crossbreed& image, int y) { return image.scanLine(y); }
    // Reading through a const reference never detaches. On a non-const image the overload above is
    // chosen, even for reading, and may copy the pixels.
    static const unsigned char* scan_line(const image_crossbreed& image, int y) { return image.constScanLine(y); }
};
}  // namespace zev
