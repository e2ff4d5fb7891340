// Pixel types and the non-owning views handed to pixel kernels. Every pixel
// type is packed: no gap between channels, so an array of them is the image's
// memory as it is.
#pragma once

#include <cstdint>
#include <type_traits>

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

// A non-owning view of width x height pixels, the one way kernels reach an
// image's memory: row y starts y x pitch bytes after row 0 (a bitmap's row
// padding lies between; a negative pitch walks a bottom-up bitmap from its
// top row). T is the pixel type the kernel reads, or unsigned char for a
// depth known only at run time, which bytes_per_pixel then gives. An empty
// view has a null pointer and sizes 0. Passed by value.
template <typename T>
struct image_access
{
    using byte = std::conditional_t<std::is_const_v<T>, const unsigned char, unsigned char>;

    image_access() = default;
    // A view made of parts always names its pitch: no row is assumed to
    // follow the one before without a gap.
    image_access(T* first, int columns, int rows, int64_t row_pitch, int depth = static_cast<int>(sizeof(T)))
        : data(first), width(columns), height(rows), pitch(row_pitch), bytes_per_pixel(depth)
    {
    }

    T* data = nullptr;
    int width = 0;
    int height = 0;
    int64_t pitch = 0;
    int bytes_per_pixel = static_cast<int>(sizeof(T));

    T* row(int y) const
    {
        return reinterpret_cast<T*>(reinterpret_cast<byte*>(data) + static_cast<int64_t>(y) * pitch);
    }
    T* at(int x, int y) const
    {
        return reinterpret_cast<T*>(reinterpret_cast<byte*>(row(y)) + static_cast<int64_t>(x) * bytes_per_pixel);
    }
    // Row y of a view of 32-bit pixels.
    pixel_argb* argb_row(int y) const { return reinterpret_cast<pixel_argb*>(row(y)); }
    int64_t pixel_count() const { return static_cast<int64_t>(width) * height; }
    // No bytes between the rows: the pixels are one run of width x height.
    bool contiguous() const { return pitch == static_cast<int64_t>(width) * bytes_per_pixel; }
    bool empty() const { return data == nullptr || width <= 0 || height <= 0; }
};

using image_access_argb32 = image_access<pixel_argb>;
using image_access_w8 = image_access<pixel_w>;
// Any image kind's pixels, bytes_per_pixel bytes each: the form the
// depth-generic operations and the filters' scratch planes use.
using pixel_rows = image_access<unsigned char>;
}  // namespace zev
