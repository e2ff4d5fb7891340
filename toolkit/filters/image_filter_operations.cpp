// The filter operations of the image value: they check the radius and the
// depth, then call the dispatchers of blur_box.h, blur_transparent_adjacent.h,
// shrink_from_transparent.h and the shadow of shadow_artificial.h.
#include <type_traits>

#include "toolkit/core/assert.h"
#include "toolkit/core/exception.h"
#include "toolkit/core/simd_features.h"
#include "toolkit/filters/blur_box.h"
#include "toolkit/filters/blur_transparent_adjacent.h"
#include "toolkit/filters/shadow_artificial.h"
#include "toolkit/filters/shrink_from_transparent.h"
#include "toolkit/image/image_unified.h"

namespace zev
{
namespace
{
template <typename Impl>
constexpr bool is_simple_v = std::is_same_v<Impl, image_simple<1>> || std::is_same_v<Impl, image_simple<4>>;

const char* const box_blur_depths = "ERROR: box blur currently only available for a bpp of 1 or 4.";
const char* const feather_depths = "ERROR: blur_transparent_adjacent currently only available for a bpp of 4.";
const char* const shrink_depths = "ERROR: shrink_from_transparent currently only available for a bpp of 1.";
}  // namespace

template <typename Impl>
void image_unified<Impl>::blur_box(int radius, bool rows, bool columns)
{
    if (radius <= 0 || empty())
        return;
    if constexpr (std::is_same_v<Impl, image_simple<1>>)
        blur_box_bpp1(*this, radius, rows, columns);
    else if constexpr (std::is_same_v<Impl, image_simple<4>>)
        blur_box_bpp4(*this, radius, rows, columns);
    else
    {
        const int depth = bytes_per_pixel();
        if (depth != 1 && depth != 4)
            throw exception(box_blur_depths);
        if (depth == 4)
            blur_box_bpp4(*this, radius, rows, columns);
        else if constexpr (std::is_same_v<Impl, image_freeimage>)
            detail::blur_box_bpp1_freeimage(*this, radius, rows, columns);
        // A Qt-backed image of one byte per pixel has no kernel and stays as it is.
    }
}

template <typename Impl>
void image_unified<Impl>::blur_transparent_adjacent(int radius)
{
    if (radius <= 0 || empty())
        return;
    if constexpr (std::is_same_v<Impl, image_simple<1>>)
        blur_transparent_adjacent_bpp1(*this, radius);
    else if constexpr (std::is_same_v<Impl, image_simple<4>>)
        blur_transparent_adjacent_bpp4(*this, radius);
    else
    {
        const int depth = bytes_per_pixel();
        if (depth != 1 && depth != 4)
            throw exception(feather_depths);
        if (depth == 4)
            blur_transparent_adjacent_bpp4(*this, radius);
        else if constexpr (std::is_same_v<Impl, image_freeimage>)
            blur_transparent_adjacent_bpp1(*this, radius);
        // A Qt-backed image of one byte per pixel has no kernel and stays as it is.
    }
}

template <typename Impl>
void image_unified<Impl>::shrink_from_transparent(int radius)
{
    if (radius <= 0)
        return;
    if constexpr (std::is_same_v<Impl, image_simple<1>>)
        shrink_from_transparent_bpp1(*this, radius);
    else if constexpr (std::is_same_v<Impl, image_freeimage>)
    {
        if (empty())
            return;
        if (bytes_per_pixel() != 1)
            throw exception(shrink_depths);
        shrink_from_transparent_bpp1(*this, radius);
    }
    else if constexpr (std::is_same_v<Impl, image_crossbreed>)
    {
        // Only a Qt-backed image of one byte per pixel escapes the refusal;
        // no kernel exists for it, so it stays as it is.
        if (!empty() && bytes_per_pixel() != 1)
            throw exception(shrink_depths);
    }
    else
        throw exception(shrink_depths);
}

template <typename Impl>
void image_unified<Impl>::shadow_artificial(float strength, float shadow_blur, float mask_blur, float vertical_offset,
                                            float mask_spread)
{
    ZEV_ASSERT(bytes_per_pixel()==4);
    if constexpr (!std::is_same_v<Impl, image_simple<1>>)
    {
        if (!(strength > 0.0f))
            return;
        // Qt-backed pixels are detached first, so no other QImage sees the change.
        const image_access<pixel_argb> view = impl.to_image_access_argb32();
        if (simd_use_avx2())
            shadow_artificial_avx2(view, strength, shadow_blur, mask_blur, vertical_offset, mask_spread);
        else
            shadow_artificial_sse2(view, strength, shadow_blur, mask_blur, vertical_offset, mask_spread);
    }
}

#define ZEV_FILTER_OPERATIONS(Impl)                                                                  \
    template void image_unified<Impl>::blur_box(int, bool, bool);                                    \
    template void image_unified<Impl>::blur_transparent_adjacent(int);                               \
    template void image_unified<Impl>::shrink_from_transparent(int);                                 \
    template void image_unified<Impl>::shadow_artificial(float, float, float, float, float);
ZEV_FILTER_OPERATIONS(image_simple<1>)
ZEV_FILTER_OPERATIONS(image_simple<4>)
ZEV_FILTER_OPERATIONS(image_freeimage)
ZEV_FILTER_OPERATIONS(image_crossbreed)
#undef ZEV_FILTER_OPERATIONS
}  // namespace zev
