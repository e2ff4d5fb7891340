#include "toolkit/filters/shrink_from_transparent.h"

#include <algorithm>

#include "toolkit/core/assert.h"
#include "toolkit/core/simd_features.h"
#include "toolkit/filters/two_pass_impl.h"

namespace zev
{
namespace
{
using filter_kernels::kernel_set;

template <typename Impl>
void run(image_unified<Impl>& image, int radius, const kernel_set& kernels, int depth)
{
    const filter_kernels::two_pass filter =
        depth == 1 ? filter_kernels::two_pass{"shrink_from_transparent_bpp1", "shrink_from_transparent_bpp1 total shrink", 1,
                                              kernels.shrink_rows_bpp1, kernels.shrink_columns_bpp1}
                   : filter_kernels::two_pass{"shrink_from_transparent_bpp4", "shrink_from_transparent_bpp4 total shrink", 4,
                                              kernels.feather_rows_bpp4, kernels.feather_columns_bpp4};
    // A window that covers every line whole sees the same zeros as any larger
    // one: the one-byte shrink needs no radius beyond the longer side.
    if (depth == 1 && radius > 0)
        radius = std::min(radius, std::max(image.width(), image.height()));
    filter_kernels::run_two_pass(image, radius, filter);
}
}  // namespace

void shrink_from_transparent_bpp1_sse2_freeimage(image_unified<image_freeimage>& image, int radius)
{
    run(image, radius, filter_kernels::sse2_kernels, 1);
}
void shrink_from_transparent_bpp1_avx2_freeimage(image_unified<image_freeimage>& image, int radius)
{
    run(image, radius, filter_kernels::avx2_kernels, 1);
}
void shrink_from_transparent_bpp1_sse2_simple1(image_unified<image_simple<1>>& image, int radius)
{
    run(image, radius, filter_kernels::sse2_kernels, 1);
}
void shrink_from_transparent_bpp1_avx2_simple1(image_unified<image_simple<1>>& image, int radius)
{
    run(image, radius, filter_kernels::avx2_kernels, 1);
}
void shrink_from_transparent_bpp4_sse2_freeimage(image_unified<image_freeimage>& image, int radius)
{
    run(image, radius, filter_kernels::sse2_kernels, 4);
}
void shrink_from_transparent_bpp4_avx2_freeimage(image_unified<image_freeimage>& image, int radius)
{
    run(image, radius, filter_kernels::avx2_kernels, 4);
}
void shrink_from_transparent_bpp4_sse2_crossbreed(image_unified<image_crossbreed>& image, int radius)
{
    run(image, radius, filter_kernels::sse2_kernels, 4);
}
void shrink_from_transparent_bpp4_avx2_crossbreed(image_unified<image_crossbreed>& image, int radius)
{
    run(image, radius, filter_kernels::avx2_kernels, 4);
}
void shrink_from_transparent_bpp4_sse2_simple4(image_unified<image_simple<4>>& image, int radius)
{
    run(image, radius, filter_kernels::sse2_kernels, 4);
}
void shrink_from_transparent_bpp4_avx2_simple4(image_unified<image_simple<4>>& image, int radius)
{
    run(image, radius, filter_kernels::avx2_kernels, 4);
}

template <typename Impl>
void shrink_from_transparent_bpp1(image_unified<Impl>& img, int radius)
{
    ZEV_ASSERT(img.bytes_per_pixel()==1);
    if (radius <= 0)
        return;
    const bool use_avx2 = simd_use_avx2();
    if constexpr (std::is_same_v<Impl, image_freeimage>)
        (use_avx2 ? shrink_from_transparent_bpp1_avx2_freeimage : shrink_from_transparent_bpp1_sse2_freeimage)(img, radius);
    else
        (use_avx2 ? shrink_from_transparent_bpp1_avx2_simple1 : shrink_from_transparent_bpp1_sse2_simple1)(img, radius);
}

template <typename Impl>
void shrink_from_transparent_bpp4(image_unified<Impl>& img, int radius)
{
    ZEV_ASSERT(img.bytes_per_pixel()==4);
    if (radius <= 0)
        return;
    const bool use_avx2 = simd_use_avx2();
    if constexpr (std::is_same_v<Impl, image_freeimage>)
        (use_avx2 ? shrink_from_transparent_bpp4_avx2_freeimage : shrink_from_transparent_bpp4_sse2_freeimage)(img, radius);
    else if constexpr (std::is_same_v<Impl, image_crossbreed>)
        (use_avx2 ? shrink_from_transparent_bpp4_avx2_crossbreed : shrink_from_transparent_bpp4_sse2_crossbreed)(img, radius);
    else
        (use_avx2 ? shrink_from_transparent_bpp4_avx2_simple4 : shrink_from_transparent_bpp4_sse2_simple4)(img, radius);
}

template void shrink_from_transparent_bpp1(image_unified<image_freeimage>&, int);
template void shrink_from_transparent_bpp1(image_unified<image_simple<1>>&, int);
template void shrink_from_transparent_bpp4(image_unified<image_freeimage>&, int);
template void shrink_from_transparent_bpp4(image_unified<image_crossbreed>&, int);
template void shrink_from_transparent_bpp4(image_unified<image_simple<4>>&, int);
}  // namespace zev
