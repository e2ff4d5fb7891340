// Channel packing and unpacking: up to three one-channel planes of one size
// travel as the red, green and blue bytes of a four-channel image.
#include <cstring>

#include "toolkit/core/timer.h"
#include "toolkit/image/image_threaded_process.h"
#include "toolkit/image/pixel_depth.h"
#include "toolkit/image/pixel_rows_impl.h"

namespace zev::detail
{
namespace
{
using plane = image_unified<image_simple<1>>;

template <typename Impl>
uint64_t timer_bytes(const image_unified<Impl>& image)
{
    return uint64_t(image.width()) * uint64_t(image.height()) * uint64_t(image.bytes_per_pixel());
}

bool matches(const plane* candidate, int width, int height)
{
    return candidate != nullptr && candidate->width() == width && candidate->height() == height;
}

// Byte `channel` of every four-byte pixel of a row from a plane row (or 0).
inline void put_channel(unsigned char* pixels, const unsigned char* values, int width, int channel)
{
    if (values == nullptr)
    {
        for (int x = 0; x < width; ++x)
            pixels[4 * x + channel] = 0;
        return;
    }
    for (int x = 0; x < width; ++x)
        pixels[4 * x + channel] = values[x];
}

inline void take_channel(unsigned char* values, const unsigned char* pixels, int width, int channel)
{
    for (int x = 0; x < width; ++x)
        values[x] = pixels[4 * x + channel];
}

template <typename Impl>
image_unified<Impl> opaque_black(int width, int height)
{
    if (width <= 0 || height <= 0)
        return image_unified<Impl>();
    if constexpr (std::is_same_v<Impl, image_freeimage>)
        return image_unified<Impl>(image_freeimage(width, height, pixel_argb(0xFF000000u)));
    else if constexpr (std::is_same_v<Impl, image_crossbreed>)
        return image_unified<Impl>(image_crossbreed(width, height, pixel_argb(0xFF000000u)));
    else
        return image_unified<Impl>(width, height, true);
}
}  // namespace

template <typename Impl>
void pack(image_unified<Impl>& image, const plane* red, const plane* green, const plane* blue)
{
    timer clock("pack", true, timer_bytes(image));
    const bool three_planes = blue != nullptr;
    const int width = red->width();
    const int height = red->height();
    image = opaque_black<Impl>(width, height);
    const pixel_rows to = writable_rows(image);
    if (to.empty())
        return;
    const bool use_red = matches(red, width, height);
    const bool use_green = matches(green, width, height);
    const bool use_blue = matches(blue, width, height);
    if (!use_red && !use_green && !use_blue)
        return;
    image_threaded_process(image, image.rect(), [&](image_unified<Impl>&, QRect band) {
        for (int y = band.top(); y <= band.bottom(); ++y)
        {
            unsigned char* pixels = to.row(y);
            if (use_red || three_planes)
                put_channel(pixels, use_red ? red->scan_line(y) : nullptr, width, 2);
            if (use_green || three_planes)
                put_channel(pixels, use_green ? green->scan_line(y) : nullptr, width, 1);
            if (three_planes)
                put_channel(pixels, use_blue ? blue->scan_line(y) : nullptr, width, 0);
        }
    });
}

template <typename Impl>
void unpack(const image_unified<Impl>& image, plane* red, plane* green, plane* blue)
{
    timer clock("unpack_rg", true, timer_bytes(image));
    constexpr bool simple = image_kind<Impl>::is_simple;
    int bits = 32;
    if constexpr (std::is_same_v<Impl, image_freeimage>)
        bits = image.impl.bits_per_pixel();
    else if constexpr (std::is_same_v<Impl, image_crossbreed>)
        bits = image.impl.isNull() ? 0 : image.impl.depth();
    if (!simple && bits < 8)
        return;
    const int bytes = image.bytes_per_pixel();
    require_pixel_depth(blue ? "unpack_rgb" : "unpack_rg", bytes, {1, 4});

    const int width = image.width();
    const int height = image.height();
    for (plane* target : {red, green, blue})
        if (target != nullptr && !matches(target, width, height))
            *target = plane(width, height);
    const pixel_rows from = readable_rows(image);
    if (from.empty())
        return;
    image_threaded_process(QRect(0, 0, width, height), [&](QRect band) {
        for (int y = band.top(); y <= band.bottom(); ++y)
        {
            const unsigned char* pixels = from.row(y);
            if (bytes == 1)
            {
                std::memcpy(red->scan_line(y), pixels, static_cast<std::size_t>(width));
                continue;
            }
            take_channel(red->scan_line(y), pixels, width, 2);
            take_channel(green->scan_line(y), pixels, width, 1);
            if (blue != nullptr)
                take_channel(blue->scan_line(y), pixels, width, 0);
        }
    });
    if (bytes == 1)
    {
        // A grey image has no green or blue of its own.
        for (plane* target : {green, blue})
            if (target != nullptr)
                target->fill(pixel_w{{0}});
    }
}

template void pack(image_unified<image_simple<4>>&, const plane*, const plane*, const plane*);
template void pack(image_unified<image_freeimage>&, const plane*, const plane*, const plane*);
template void pack(image_unified<image_crossbreed>&, const plane*, const plane*, const plane*);
template void unpack(const image_unified<image_simple<4>>&, plane*, plane*, plane*);
template void unpack(const image_unified<image_freeimage>&, plane*, plane*, plane*);
template void unpack(const image_unified<image_crossbreed>&, plane*, plane*, plane*);
}  // namespace zev::detail
