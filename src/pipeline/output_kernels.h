// The per-pixel steps of the output composition. Each works on one band of
// rows (inclusive bounds) or one run of pixels, so the caller can hand it to
// the band helper; the same code serves FreeImage and Qt-backed images
// through output_view.
#pragma once

#include <cstdint>

#include <QRect>

#include "toolkit/image/pixel.h"

namespace vel::output_kernels
{
// 32-bit pixels: row y starts y * stride bytes after row 0 (negative for a
// bottom-up bitmap).
struct output_view
{
    unsigned char* data = nullptr;
    int64_t stride = 0;
    int width = 0;
    int height = 0;

    zev::pixel_argb* row(int y) const { return reinterpret_cast<zev::pixel_argb*>(data + y * stride); }
};

// canvas(x + border, y + border) = source(x, y), all four bytes.
void border_copy(const output_view& source, const output_view& canvas, int border, QRect band);
// The source composed over the canvas pixel at (x + border, y + border): each
// colour (s a + c (255 - a)) / 255, alpha the source's.
void border_blend(const output_view& source, const output_view& canvas, int border, QRect band);
// Pixels of alpha 0 become 0x00FFFFFF.
void white_fill(const output_view& image, QRect band);
// Every pixel laid over fill: colour (f (255 - a) + s a) / 255, alpha 255; a
// transparent fill keeps the colours and makes them opaque.
void flatten(zev::pixel_argb* begin, zev::pixel_argb* end, zev::pixel_argb fill);
// The two above, written from source into a target of the same size instead
// of in place (row by row, so each row is read once).
void white_fill_copy(const output_view& source, const output_view& target, QRect band);
void flatten_copy(const output_view& source, const output_view& target, zev::pixel_argb fill, QRect band);
// canvas(x + dx, y + dy) = source(x, y) with x, y clamped to the source.
void canvas_copy(const output_view& source, const output_view& canvas, int dx, int dy, QRect band);
// target(x + dx, y + dy) = source(x, y) where that lies inside the target.
void centre_shift(const output_view& source, const output_view& target, int dx, int dy, QRect band);
}  // namespace vel::output_kernels
