// Pixel types and the non-owning views handed to pixel kernels. Every pixel
// type is packed: no gap between channels, so an array of them is the image's
// memory as it is.
#pragma once

#include <cstdint>

namespace zev
{
// N channel values of T, channel 0 first. The system uses N = 1, 3, 4 with
// unsigned char; what the channels mean depends on the image kind.
template <int N, typename T = unsigned char>
struct pixel
{
    T channel[N];

    T& operator[](int index) { return channel[index]; }
    const T& operator[](int index) const { return channel[index]; }

    friend bool operator==(const pixel& a, const pixel& b)
    {
        for (int i = 0; i < N; ++i)
            if (a.channel[i] != b.channel[i])
                return false;
        return true;
    }
    friend bool operator!=(const pixel& a, const pixel& b) { return !(a == b); }
};

// One 8-bit grey or mask value.
using pixel_w = pixel<1, unsigned char>;

// A 32-bit pixel stored as blue, green, red, alpha: read as a little-endian
// word it is 0xAARRGGBB, the layout of QImage::Format_ARGB32 and of a 32-bit
// FreeImage bitmap.
struct pixel_argb
{
    uint8_t blue;
    uint8_t green;
    uint8_t red;
    uint8_t alpha;

    pixel_argb() = default;
    // From the word 0xAARRGGBB, as Qt's QRgb spells a colour.
    constexpr explicit pixel_argb(uint32_t argb)
        : blue(static_cast<uint8_t>(argb)),
          green(static_cast<uint8_t>(argb >> 8)),
          red(static_cast<uint8_t>(argb >> 16)),
          alpha(static_cast<uint8_t>(argb >> 24))
    {
    }
    static constexpr pixel_argb from_rgba(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha = 255)
    {
        return pixel_argb(uint32_t(alpha) << 24 | uint32_t(red) << 16 | uint32_t(green) << 8 | blue);
    }

    // The word 0xAARRGGBB.
    constexpr uint32_t argb() const
    {
        return uint32_t(alpha) << 24 | uint32_t(red) << 16 | uint32_t(green) << 8 | blue;
    }

    friend constexpr bool operator==(pixel_argb a, pixel_argb b) { return a.argb() == b.argb(); }
    friend constexpr bool operator!=(pixel_argb a, pixel_argb b) { return a.argb() != b.argb(); }
};

static_assert(sizeof(pixel<1>) == 1 && sizeof(pixel<3>) == 3 && sizeof(pixel<4>) == 4, "pixels are packed");
static_assert(sizeof(pixel_argb) == 4, "pixel_argb is one 32-bit word");

// A non-owning view of width x height pixels, top row first, each row
// followed by extra pixels that are not part of the image (a bitmap's row
// padding): pixel (x, y) is element y x (width + extra) + x. An empty view has
// a null pointer and sizes 0. Passed by value.
template <typename T>
struct image_access
{
    T* data = nullptr;
    int width = 0;
    int height = 0;
    int extra = 0;

    // Elements from the start of one row to the next.
    int64_t stride() const { return static_cast<int64_t>(width) + extra; }
    T* row(int y) const { return data + static_cast<int64_t>(y) * stride(); }
    int64_t pixel_count() const { return static_cast<int64_t>(width) * height; }
};

using image_access_argb32 = image_access<pixel_argb>;
using image_access_w8 = image_access<pixel_w>;

// A non-owning view of width x height pixels of bytes_per_pixel bytes each,
// row y starting y x pitch bytes after row 0 (a negative pitch walks a
// bottom-up bitmap from its top row). The kernels' way to any image kind's
// pixels, and to scratch planes of their own. An empty view has a null
// pointer.
struct pixel_rows
{
    unsigned char* data = nullptr;
    int64_t pitch = 0;
    int width = 0;
    int height = 0;
    int bytes_per_pixel = 0;

    unsigned char* row(int y) const { return data + static_cast<int64_t>(y) * pitch; }
    unsigned char* at(int x, int y) const { return row(y) + static_cast<int64_t>(x) * bytes_per_pixel; }
    // Row y of a view of 32-bit pixels.
    pixel_argb* argb_row(int y) const { return reinterpret_cast<pixel_argb*>(row(y)); }
    bool empty() const { return data == nullptr || width <= 0 || height <= 0; }
};
}  // namespace zev
