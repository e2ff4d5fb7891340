// The per-pixel steps of the output composition. Each works on one band of
// rows (inclusive bounds) or one run of pixels, so the caller can hand it to
// the band helper; the same code serves FreeImage and Qt-backed images
// through their rows of 32-bit pixels.
#pragma once

#include <cstdint>

#include <QRect>

#include "toolkit/image/pixel.h"

namespace vel::output_kernels
{
// canvas(x + border, y + border) = source(x, y), all four bytes.
void border_copy(const zev::pixel_rows& source, const zev::pixel_rows& canvas, int border, QRect band);
// The source composed over the canvas pixel at (x + border, y + border): each
// colour (s a + c (255 - a)) / 255, alpha the source's.
void border_blend(const zev::pixel_rows& source, const zev::pixel_rows& canvas, int border, QRect band);
// Pixels of alpha 0 become 0x00FFFFFF.
void white_fill(const zev::pixel_rows& image, QRect band);
// Every pixel laid over fill: colour (f (255 - a) + s a) / 255, alpha 255; a
// transparent fill keeps the colours and makes them opaque.
void flatten(zev::pixel_argb* begin, zev::pixel_argb* end, zev::pixel_argb fill);
// The two above, written from source into a target of the same size instead
// of in place (row by row, so each row is read once).
void white_fill_copy(const zev::pixel_rows& source, const zev::pixel_rows& target, QRect band);
void flatten_copy(const zev::pixel_rows& source, const zev::pixel_rows& target, zev::pixel_argb fill, QRect band);
// canvas(x + dx, y + dy) = source(x, y) with x, y clamped to the source.
void canvas_copy(const zev::pixel_rows& source, const zev::pixel_rows& canvas, int dx, int dy, QRect band);
// target(x + dx, y + dy) = source(x, y) where that lies inside the target.
void centre_shift(const zev::pixel_rows& source, const zev::pixel_rows& target, int dx, int dy, QRect band);
}  // namespace vel::output_kernels
