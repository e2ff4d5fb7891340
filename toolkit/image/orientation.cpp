// correct_orientation: one pass of whole pixels into a new image of the same
// kind and depth, then the new pixels replace the old ones.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

#include <QRect>

#include <FreeImage.h>

#include "toolkit/image/image_threaded_process.h"
#include "toolkit/image/pixel_depth.h"
#include "toolkit/image/pixel_rows.h"

namespace zev
{
namespace
{
// A pixel of B bytes, moved whole.
template <int B>
struct whole_pixel
{
    unsigned char bytes[B];
};

bool turns_sideways(int code)
{
    return code >= 5;
}

// Codes 2 to 4: band is rows of the source; each source row becomes one whole
// destination row.
template <int B>
void mirror_rows(int code, const pixel_rows& source, const pixel_rows& target, QRect band)
{
    using P = whole_pixel<B>;
    const int w = source.width;
    const int h = source.height;
    for (int y = band.top(); y <= band.bottom(); ++y)
    {
        const P* from = reinterpret_cast<const P*>(source.row(y));
        if (code == 4)
        {
            std::memcpy(target.row(h - 1 - y), from, static_cast<std::size_t>(w) * B);
            continue;
        }
        P* to = reinterpret_cast<P*>(target.row(code == 2 ? y : h - 1 - y));
        for (int x = 0; x < w; ++x)
            to[w - 1 - x] = from[x];
    }
}

// Codes 5 to 8: band is rows of the destination; destination pixel (x', y')
// comes from source column y' (5, 8) or W-1-y' (6, 7), row x' (5, 6) or
// H-1-x' (7, 8). The band is walked in square tiles, so the source columns a
// tile reads stay in the cache while its rows are written.
template <int B>
void turn_rows(int code, const pixel_rows& source, const pixel_rows& target, QRect band)
{
    using P = whole_pixel<B>;
    constexpr int tile = 32;
    const int w = source.width;
    const int h = source.height;
    const bool column_from_right = code == 6 || code == 7;
    const bool row_from_bottom = code == 7 || code == 8;
    const int64_t step = row_from_bottom ? -source.pitch : source.pitch;
    for (int tile_top = band.top(); tile_top <= band.bottom(); tile_top += tile)
    {
        const int tile_bottom = std::min(tile_top + tile - 1, band.bottom());
        for (int tile_left = 0; tile_left < h; tile_left += tile)
        {
            const int tile_right = std::min(tile_left + tile, h);
            for (int y = tile_top; y <= tile_bottom; ++y)
            {
                const int column = column_from_right ? w - 1 - y : y;
                const int first_row = row_from_bottom ? h - 1 - tile_left : tile_left;
                const unsigned char* from = source.row(first_row) + static_cast<int64_t>(column) * B;
                P* to = reinterpret_cast<P*>(target.row(y));
                for (int x = tile_left; x < tile_right; ++x, from += step)
                    to[x] = *reinterpret_cast<const P*>(from);
            }
        }
    }
}

template <int B>
void orient_band(int code, const pixel_rows& source, const pixel_rows& target, QRect band)
{
    if (turns_sideways(code))
        turn_rows<B>(code, source, target, band);
    else
        mirror_rows<B>(code, source, target, band);
}

using orient_kernel = void (*)(int, const pixel_rows&, const pixel_rows&, QRect);

orient_kernel kernel_for(int bytes_per_pixel)
{
    orient_kernel kernel = nullptr;
    with_pixel_depth<1, 2, 3, 4, 6, 8, 12, 16>("correct_orientation", bytes_per_pixel, [&kernel](auto depth) {
        kernel = orient_band<decltype(depth)::value>;
    });
    return kernel;
}

// A new image of the same kind and depth, width x height, pixels unset.
template <int N>
image_unified<image_simple<N>> blank_like(const image_unified<image_simple<N>>&, int width, int height)
{
    return image_unified<image_simple<N>>(width, height);
}

image_unified<image_crossbreed> blank_like(const image_unified<image_crossbreed>&, int width, int height)
{
    return image_unified<image_crossbreed>(width, height);
}

// FreeImage: the same image type, depth, colour masks and palette, and the
// resolution (swapped when the image turns sideways).
image_unified<image_freeimage> blank_like(const image_unified<image_freeimage>& image, int width, int height)
{
    FIBITMAP* source = image.impl.bitmap();
    FIBITMAP* made = FreeImage_AllocateT(FreeImage_GetImageType(source), width, height, FreeImage_GetBPP(source),
                                         FreeImage_GetRedMask(source), FreeImage_GetGreenMask(source),
                                         FreeImage_GetBlueMask(source));
    if (made == nullptr)
        return image_unified<image_freeimage>();
    const unsigned colours = FreeImage_GetColorsUsed(source);
    if (colours > 0 && FreeImage_GetPalette(made) != nullptr)
        std::memcpy(FreeImage_GetPalette(made), FreeImage_GetPalette(source), colours * sizeof(RGBQUAD));
    const bool sideways = width != image.width();
    FreeImage_SetDotsPerMeterX(made, sideways ? FreeImage_GetDotsPerMeterY(source) : FreeImage_GetDotsPerMeterX(source));
    FreeImage_SetDotsPerMeterY(made, sideways ? FreeImage_GetDotsPerMeterX(source) : FreeImage_GetDotsPerMeterY(source));
    return image_unified<image_freeimage>(image_freeimage(made));
}

template <int N>
void take_pixels(image_simple<N>& image, image_simple<N>&& turned)
{
    image = std::move(turned);
}

void take_pixels(image_crossbreed& image, image_crossbreed&& turned)
{
    image = std::move(turned);
}

// A new bitmap carries no profile: it gets the image's, and with it the
// transforms towards sRGB that loading builds. Without a profile the copy
// assignment keeps the image's transforms as they were.
void take_pixels(image_freeimage& image, image_freeimage&& turned)
{
    const FIICCPROFILE* profile = image.icc_profile_data();
    if (profile != nullptr && profile->data != nullptr && profile->size > 0)
    {
        turned.set_icc_profile(image);
        image = std::move(turned);
        return;
    }
    image = turned;
}
}  // namespace

template <typename Impl>
void image_unified<Impl>::correct_orientation(int code)
{
    if (code < 2 || code > 8 || empty())
        return;
    // The turned image is made in the kind's own layout: a Qt-backed one
    // holding another format is refused rather than mixed into ARGB32 rows.
    detail::require_argb32(*this, "correct_orientation");
    const orient_kernel kernel = kernel_for(bytes_per_pixel());
    const bool sideways = turns_sideways(code);
    image_unified turned = blank_like(*this, sideways ? height() : width(), sideways ? width() : height());
    // A FreeImage or Qt image that cannot be had leaves this one as it is.
    if (turned.empty())
        return;

    const pixel_rows source = writable_rows(*this);
    const pixel_rows target = writable_rows(turned);
    image_unified& banded = sideways ? turned : *this;
    image_threaded_process(banded, banded.rect(), [code, kernel, source, target](image_unified&, QRect band) {
        kernel(code, source, target, band);
    });
    take_pixels(impl, std::move(turned.impl));
}

template void image_unified<image_simple<1>>::correct_orientation(int);
template void image_unified<image_simple<3>>::correct_orientation(int);
template void image_unified<image_simple<4>>::correct_orientation(int);
template void image_unified<image_freeimage>::correct_orientation(int);
template void image_unified<image_crossbreed>::correct_orientation(int);
}  // namespace zev
