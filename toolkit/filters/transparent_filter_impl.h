// The shared body of the blur beside transparent pixels and the shrink from
// transparency (transparent_filters.cpp), private to this folder: both
// filters run the two-pass frame over one-byte and four-byte images and
// dispatch the same way; only their names, their one-byte kernels and the
// shrink's radius cap differ.
#pragma once

#include <algorithm>
#include <string>
#include <type_traits>

#include "toolkit/core/assert.h"
#include "toolkit/core/simd_features.h"
#include "toolkit/filters/two_pass_impl.h"

namespace zev::filter_kernels
{
// One of the two filters: its operation names for one and four bytes per
// pixel, its one-byte kernels (the four-byte ones are the feather kernels for
// both) and whether the one-byte radius is capped at the longer side.
struct transparent_filter
{
    const char* bpp1_name;
    const char* bpp4_name;
    const char* timer_suffix;  // " total blur", " total shrink"
    row_kernel kernel_set::*rows_bpp1;
    column_kernel kernel_set::*columns_bpp1;
    bool cap_bpp1_radius;
};

template <typename Impl>
void run_transparent(const transparent_filter& kind, image_unified<Impl>& image, int radius, const kernel_set& kernels,
                     int depth)
{
    const two_pass filter =
        depth == 1 ? two_pass{kind.bpp1_name, std::string(kind.bpp1_name) + kind.timer_suffix, 1,
                              kernels.*kind.rows_bpp1, kernels.*kind.columns_bpp1}
                   : two_pass{kind.bpp4_name, std::string(kind.bpp4_name) + kind.timer_suffix, 4,
                              kernels.feather_rows_bpp4, kernels.feather_columns_bpp4};
    // A window that covers every line whole sees the same zeros as any larger
    // one: the one-byte shrink needs no radius beyond the longer side.
    if (kind.cap_bpp1_radius && depth == 1 && radius > 0)
        radius = std::min(radius, std::max(image.width(), image.height()));
    run_two_pass(image, radius, filter);
}

// The builds of one filter, as the dispatchers choose among them.
struct transparent_variants
{
    using freeimage_fn = void (*)(image_unified<image_freeimage>&, int);
    freeimage_fn bpp1_sse2_freeimage, bpp1_avx2_freeimage;
    void (*bpp1_sse2_simple1)(image_unified<image_simple<1>>&, int);
    void (*bpp1_avx2_simple1)(image_unified<image_simple<1>>&, int);
    freeimage_fn bpp4_sse2_freeimage, bpp4_avx2_freeimage;
    void (*bpp4_sse2_crossbreed)(image_unified<image_crossbreed>&, int);
    void (*bpp4_avx2_crossbreed)(image_unified<image_crossbreed>&, int);
    void (*bpp4_sse2_simple4)(image_unified<image_simple<4>>&, int);
    void (*bpp4_avx2_simple4)(image_unified<image_simple<4>>&, int);
};

template <typename Impl>
void dispatch_transparent_bpp1(const transparent_variants& v, image_unified<Impl>& img, int radius)
{
    ZEV_ASSERT(img.bytes_per_pixel()==1);
    if (radius <= 0)
        return;
    const bool use_avx2 = simd_use_avx2();
    if constexpr (std::is_same_v<Impl, image_freeimage>)
        (use_avx2 ? v.bpp1_avx2_freeimage : v.bpp1_sse2_freeimage)(img, radius);
    else
        (use_avx2 ? v.bpp1_avx2_simple1 : v.bpp1_sse2_simple1)(img, radius);
}

template <typename Impl>
void dispatch_transparent_bpp4(const transparent_variants& v, image_unified<Impl>& img, int radius)
{
    ZEV_ASSERT(img.bytes_per_pixel()==4);
    if (radius <= 0)
        return;
    const bool use_avx2 = simd_use_avx2();
    if constexpr (std::is_same_v<Impl, image_freeimage>)
        (use_avx2 ? v.bpp4_avx2_freeimage : v.bpp4_sse2_freeimage)(img, radius);
    else if constexpr (std::is_same_v<Impl, image_crossbreed>)
        (use_avx2 ? v.bpp4_avx2_crossbreed : v.bpp4_sse2_crossbreed)(img, radius);
    else
        (use_avx2 ? v.bpp4_avx2_simple4 : v.bpp4_sse2_simple4)(img, radius);
}
}  // namespace zev::filter_kernels
