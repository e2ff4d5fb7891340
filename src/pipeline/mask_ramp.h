// The black and white point ramp: the AI mask (inverted: v = 255 - byte)
// through the optimizer's black point, midrange and white point into the
// working mask, 0 outside the crop rectangle.
#pragma once

#include <array>

#include <QRectF>
#include <QSize>

#include "toolkit/image/pixel.h"

namespace vel
{
// The optimizer's three handles, each 0..1 (black below white).
struct ramp_points
{
    float black_point = 0.0f;
    float white_point = 1.0f;
    float midrange = 0.5f;
};

// Where and how the AI mask is read: the crop rectangle in photo pixels and
// the offset at which the source is read.
struct ramp_window
{
    QRectF crop;
    int shift_x = 0;
    int shift_y = 0;
};

// The ramp's result for every v = 0..255: 0 up to the black point, 128 at the
// midrange point, 255 from the white point on, two straight pieces between,
// rounded to nearest (ties to even) from single-precision products. Handles
// outside 0..1 (or not numbers) are brought into it first.
std::array<unsigned char, 256> ramp_values(const ramp_points& points);

// A crop rectangle without area stands for the whole photo.
QRectF effective_crop(const QRectF& crop, QSize photo);

// Every target pixel (x, y) reads the source at (x + shift_x, y + shift_y):
// 0 when that position lies outside the crop (columns trunc(x) to
// trunc(x + width), rows y to y + height, all included), the ramp of
// v = 255 - byte inside, and of v = 0 where the position is in the crop but
// outside the source. The whole target is written, band-parallel.
void apply_ramp(zev::image_access_w8 source, zev::image_access_w8 target, const ramp_window& window,
                const ramp_points& points);
}  // namespace vel
