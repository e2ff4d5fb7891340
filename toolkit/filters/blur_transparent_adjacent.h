// Blur beside transparent pixels: feathers the visible part of an image
// inward where it borders on transparent pixels, over about r pixels, without
// spreading into them. A pixel's alpha (one-byte images: its value) falls
// the emptier its (2r + 1) x (2r + 1) neighbourhood; transparent pixels and
// all colour bytes stay as they are, pixels deep inside opaque areas keep 255.
// A pixel that the row pass brings to 0 ends transparent (its colours kept).
//
// Dispatchers and variants as in blur_box.h: the dispatchers assert the
// depth and pick the build, the variants are the builds.
#pragma once

#include "toolkit/image/image_unified.h"

namespace zev
{
// Instances: image_simple<1>, image_freeimage (8-bit).
template <typename Impl>
void blur_transparent_adjacent_bpp1(image_unified<Impl>& img, int radius);
// Instances: image_simple<4>, image_crossbreed, image_freeimage (32-bit).
template <typename Impl>
void blur_transparent_adjacent_bpp4(image_unified<Impl>& img, int radius);

extern void (&blur_transparent_adjacent_bpp1_sse2_freeimage)(image_unified<image_freeimage>& image, int radius);
extern void (&blur_transparent_adjacent_bpp1_avx2_freeimage)(image_unified<image_freeimage>& image, int radius);
extern void (&blur_transparent_adjacent_bpp1_sse2_simple1)(image_unified<image_simple<1>>& image, int radius);
extern void (&blur_transparent_adjacent_bpp1_avx2_simple1)(image_unified<image_simple<1>>& image, int radius);
extern void (&blur_transparent_adjacent_bpp4_sse2_freeimage)(image_unified<image_freeimage>& image, int radius);
extern void (&blur_transparent_adjacent_bpp4_avx2_freeimage)(image_unified<image_freeimage>& image, int radius);
extern void (&blur_transparent_adjacent_bpp4_sse2_crossbreed)(image_unified<image_crossbreed>& image, int radius);
extern void (&blur_transparent_adjacent_bpp4_avx2_crossbreed)(image_unified<image_crossbreed>& image, int radius);
extern void (&blur_transparent_adjacent_bpp4_sse2_simple4)(image_unified<image_simple<4>>& image, int radius);
extern void (&blur_transparent_adjacent_bpp4_avx2_simple4)(image_unified<image_simple<4>>& image, int radius);
}  // namespace zev
