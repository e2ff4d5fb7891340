// Shrink from transparency: every pixel within r rows and r columns of a
// transparent pixel (one-byte: value 0) becomes transparent; every other
// pixel keeps its value. Nothing outside the image counts as transparent.
// The four-byte form runs the passes of the four-byte blur beside
// transparent pixels (blur_transparent_adjacent.h); no image operation
// reaches it.
//
// Dispatchers and variants as in blur_box.h.
#pragma once

#include "toolkit/image/image_unified.h"

namespace zev
{
// Instances: image_simple<1>, image_freeimage (8-bit).
template <typename Impl>
void shrink_from_transparent_bpp1(image_unified<Impl>& img, int radius);
// Instances: image_simple<4>, image_crossbreed, image_freeimage (32-bit).
template <typename Impl>
void shrink_from_transparent_bpp4(image_unified<Impl>& img, int radius);

extern void (&shrink_from_transparent_bpp1_sse2_freeimage)(image_unified<image_freeimage>& image, int radius);
extern void (&shrink_from_transparent_bpp1_avx2_freeimage)(image_unified<image_freeimage>& image, int radius);
extern void (&shrink_from_transparent_bpp1_sse2_simple1)(image_unified<image_simple<1>>& image, int radius);
extern void (&shrink_from_transparent_bpp1_avx2_simple1)(image_unified<image_simple<1>>& image, int radius);
extern void (&shrink_from_transparent_bpp4_sse2_freeimage)(image_unified<image_freeimage>& image, int radius);
extern void (&shrink_from_transparent_bpp4_avx2_freeimage)(image_unified<image_freeimage>& image, int radius);
extern void (&shrink_from_transparent_bpp4_sse2_crossbreed)(image_unified<image_crossbreed>& image, int radius);
extern void (&shrink_from_transparent_bpp4_avx2_crossbreed)(image_unified<image_crossbreed>& image, int radius);
extern void (&shrink_from_transparent_bpp4_sse2_simple4)(image_unified<image_simple<4>>& image, int radius);
extern void (&shrink_from_transparent_bpp4_avx2_simple4)(image_unified<image_simple<4>>& image, int radius);
}  // namespace zev
