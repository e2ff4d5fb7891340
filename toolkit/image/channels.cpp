// Channel packing and unpacking: up to three one-channel planes of one size
// travel as the red, green and blue bytes of a four-channel image.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include <emmintrin.h>

#include "toolkit/core/simd_features.h"
#include "toolkit/core/timer.h"
#include "toolkit/image/channels_kernel.h"
#include "toolkit/image/image_threaded_process.h"
#include "toolkit/image/pixel_depth.h"
#include "toolkit/image/pixel_rows.h"
#include "toolkit/image/scale_impl.h"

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

// Whether a plane's rows follow one another without a gap.
bool gapless_plane(const plane* candidate, int width, int height)
{
    return height < 2 || candidate->scan_line(1) - candidate->scan_line(0) == static_cast<std::ptrdiff_t>(width);
}

// The image made ready for pack() at width x height, every pixel to be
// written: a simple image of that size keeps its buffer, anything else is
// replaced by a fresh one. Either way the result has no tags and the flags
// false.
template <typename Impl>
void prepare_packed(image_unified<Impl>& image, int width, int height)
{
    if constexpr (image_kind<Impl>::is_simple)
    {
        if (!image.empty() && image.width() == width && image.height() == height)
        {
            image.tags.clear();
            image.is_jpeg = image.is_tiff = image.is_raw = false;
            return;
        }
    }
    image = unset_image<Impl>(width, height, 4);
}
}  // namespace

template <typename Impl>
void pack(image_unified<Impl>& image, const plane* red, const plane* green, const plane* blue)
{
    timer clock("pack", true, timer_bytes(image));
    const int width = red->width();
    const int height = red->height();
    if (width <= 0 || height <= 0)
    {
        image = image_unified<Impl>();
        return;
    }
    prepare_packed(image, width, height);
    const pixel_rows to = writable_rows(image);
    if (to.empty())
        return;
    // A plane of another size leaves its channel 0, as does a missing blue.
    const bool use_red = matches(red, width, height);
    const bool use_green = matches(green, width, height);
    const bool use_blue = matches(blue, width, height);
    std::vector<unsigned char> zeros;
    if (!use_red || !use_green || !use_blue)
        zeros.assign(static_cast<std::size_t>(width), 0);
    const bool stream = image.size_in_bytes() > streaming_store_bytes;
    const bool avx2 = simd_use_avx2();
    // Gapless rows go through the kernel as one run per band (see unpack).
    const bool gapless = use_red && use_green && use_blue && to.pitch == int64_t(width) * 4 &&
                         gapless_plane(red, width, height) && gapless_plane(green, width, height) &&
                         gapless_plane(blue, width, height);
    const int run_rows = gapless ? std::max(1, (1 << 28) / width) : 1;
    image_threaded_process(image, image.rect(), [&](image_unified<Impl>&, QRect band) {
        for (int y = band.top(); y <= band.bottom(); y += run_rows)
        {
            const unsigned char* r = use_red ? red->scan_line(y) : zeros.data();
            const unsigned char* g = use_green ? green->scan_line(y) : zeros.data();
            const unsigned char* b = use_blue ? blue->scan_line(y) : zeros.data();
            const int count = width * std::min(run_rows, band.bottom() - y + 1);
            if (avx2)
                channel_kernel::avx2::interleave(b, g, r, to.row(y), count, stream);
            else
                channel_kernel::baseline::interleave(b, g, r, to.row(y), count, stream);
        }
        if (stream)
            _mm_sfence();  // the streamed rows are visible before the band counts as done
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
    const bool avx2 = simd_use_avx2();
    const int planes = blue != nullptr ? 3 : 2;
    const bool stream = int64_t(width) * height * planes > streaming_store_bytes;
    // Where the source and the planes hold their rows without gaps, a band's
    // rows go through the kernel as one run: a streamed row that ends inside a
    // cache line would otherwise leave that line half written.
    bool gapless = bytes == 4 && from.pitch == int64_t(width) * 4;
    for (const plane* target : {red, green, blue})
        gapless = gapless && (target == nullptr || gapless_plane(target, width, height));
    const int run_rows = gapless ? std::max(1, (1 << 28) / width) : 1;
    image_threaded_process(QRect(0, 0, width, height), [&](QRect band) {
        for (int y = band.top(); y <= band.bottom(); y += run_rows)
        {
            const unsigned char* pixels = from.row(y);
            if (bytes == 1)
            {
                // A grey image has no green or blue of its own.
                std::memcpy(red->scan_line(y), pixels, static_cast<std::size_t>(width));
                for (plane* target : {green, blue})
                    if (target != nullptr)
                        std::memset(target->scan_line(y), 0, static_cast<std::size_t>(width));
                continue;
            }
            const int count = width * std::min(run_rows, band.bottom() - y + 1);
            unsigned char* b = blue != nullptr ? blue->scan_line(y) : nullptr;
            if (avx2)
                channel_kernel::avx2::deinterleave(pixels, red->scan_line(y), green->scan_line(y), b, count, stream);
            else
                channel_kernel::baseline::deinterleave(pixels, red->scan_line(y), green->scan_line(y), b, count,
                                                       stream);
        }
        if (stream)
            _mm_sfence();  // the streamed rows are visible before the band counts as done
    });
}

template void pack(image_unified<image_simple<4>>&, const plane*, const plane*, const plane*);
template void pack(image_unified<image_freeimage>&, const plane*, const plane*, const plane*);
template void pack(image_unified<image_crossbreed>&, const plane*, const plane*, const plane*);
template void unpack(const image_unified<image_simple<4>>&, plane*, plane*, plane*);
template void unpack(const image_unified<image_freeimage>&, plane*, plane*, plane*);
template void unpack(const image_unified<image_crossbreed>&, plane*, plane*, plane*);
}  // namespace zev::detail
