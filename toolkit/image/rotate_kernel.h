// The rotation kernels behind zev::rotate_band_avx2 and zev::rotate_band_sse2
// (rotate.h), built twice from rotate_simd.cpp: avx2:: samples eight columns
// at a time with gathered loads, baseline:: computes the coordinates of four
// columns at a time with SSE2 and samples pixel by pixel. Both compute every
// pixel with the same single-precision operations and rounding, so they give
// the same bytes.
#pragma once

#include "toolkit/image/pixel.h"

namespace zev::rotate_kernel
{
// Source and target are rows of 1, 3 or 4 bytes per pixel, of the same size.
// Fills columns left..right of rows top..bottom (inclusive) of target with the
// source turned clockwise by theta radians about (width / 2, height / 2).
// With stream, the AVX2 kernel writes whole aligned runs of pixels with
// non-temporal stores (and fences them before it returns).
#define VELTRIM_ROTATE_KERNEL_DECLARATIONS                                                                         \
    void rotate_rows(const pixel_rows& source, const pixel_rows& target, int left, int top, int right, int bottom, \
                     float theta, bool bilinear, bool stream);

namespace baseline
{
VELTRIM_ROTATE_KERNEL_DECLARATIONS
}
namespace avx2
{
VELTRIM_ROTATE_KERNEL_DECLARATIONS
}
#undef VELTRIM_ROTATE_KERNEL_DECLARATIONS
}  // namespace zev::rotate_kernel
