// The band kernels of image_unified<Impl>::rotated, one pair per image kind:
// rotate_band_avx2 (eight columns at a time with gathered loads; only where
// zev::simd_use_avx2() says so) and rotate_band_sse2 (the baseline). Each
// fills the rows of band, columns band.left() to band.right(), of target with
// source turned clockwise by theta radians about (width / 2, height / 2); both
// give the same bytes. Source and target have one size and a depth of 1, 3 or
// 4 bytes per pixel (checked by rotated() before the bands start).
#pragma once

#include <QRect>

#include "toolkit/image/image_unified.h"

namespace zev
{
#define VELTRIM_ROTATE_BAND(name, Impl)                                                               \
    void name(image_unified<Impl>& target, QRect band, float theta, bool bilinear,                \
              const image_unified<Impl>& source);
VELTRIM_ROTATE_BAND(rotate_band_avx2, image_simple<1>)
VELTRIM_ROTATE_BAND(rotate_band_avx2, image_simple<3>)
VELTRIM_ROTATE_BAND(rotate_band_avx2, image_simple<4>)
VELTRIM_ROTATE_BAND(rotate_band_avx2, image_freeimage)
VELTRIM_ROTATE_BAND(rotate_band_avx2, image_crossbreed)
VELTRIM_ROTATE_BAND(rotate_band_sse2, image_simple<1>)
VELTRIM_ROTATE_BAND(rotate_band_sse2, image_simple<3>)
VELTRIM_ROTATE_BAND(rotate_band_sse2, image_simple<4>)
VELTRIM_ROTATE_BAND(rotate_band_sse2, image_freeimage)
VELTRIM_ROTATE_BAND(rotate_band_sse2, image_crossbreed)
#undef VELTRIM_ROTATE_BAND

// The angle in radians as rotated() computes it: degrees / 180 in single
// precision, times pi in double precision, rounded to float.
float rotation_radians(float degrees);
}  // namespace zev
