// Box blur: every channel value becomes the mean of a (2r + 1) x (2r + 1)
// window around it, computed as a row pass and a column pass, each rounded to
// a byte; samples beyond an edge repeat the edge pixel. Four-byte pixels blur
// their four bytes alike (alpha included, colours not weighted by it).
//
// The dispatchers assert the depth (zev_assert), return for radius <= 0 and
// run the AVX2 build when zev::simd_use_avx2() says so; the variants are the
// two builds themselves. All work in place and return when the image is done.
// Radii above max_filter_radius are refused with a zev::exception.
#pragma once

#include "toolkit/image/image_unified.h"

namespace zev
{
// Instances: image_simple<1>.
template <typename Impl>
void blur_box_bpp1(image_unified<Impl>& img, int radius, bool rows, bool columns);
// Instances: image_simple<4>, image_crossbreed, image_freeimage.
template <typename Impl>
void blur_box_bpp4(image_unified<Impl>& img, int radius, bool rows, bool columns);

void blur_box_bpp1_sse2(image_unified<image_simple<1>>& img, int radius, bool rows, bool columns);
void blur_box_bpp1_avx2(image_unified<image_simple<1>>& img, int radius, bool rows, bool columns);
void blur_box_bpp4_sse2_freeimage(image_unified<image_freeimage>& img, int radius, bool rows, bool columns);
void blur_box_bpp4_avx2_freeimage(image_unified<image_freeimage>& img, int radius, bool rows, bool columns);
void blur_box_bpp4_sse2_crossbreed(image_unified<image_crossbreed>& img, int radius, bool rows, bool columns);
void blur_box_bpp4_avx2_crossbreed(image_unified<image_crossbreed>& img, int radius, bool rows, bool columns);
void blur_box_bpp4_sse2_simple4(image_unified<image_simple<4>>& img, int radius, bool rows, bool columns);
void blur_box_bpp4_avx2_simple4(image_unified<image_simple<4>>& img, int radius, bool rows, bool columns);

namespace detail
{
// The one-channel box blur of an 8-bit FreeImage bitmap (no variant of its own
// exists), with the build the dispatchers choose.
void blur_box_bpp1_freeimage(image_unified<image_freeimage>& img, int radius, bool rows, bool columns);
}
}  // namespace zev
