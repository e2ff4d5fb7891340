// The automatic rotation: how far the subject leans, from the centres of
// sampled rows of a mask.
#pragma once

#include <optional>

#include <QRect>

#include "toolkit/image/pixel.h"

namespace vel
{
// Samples every 100th row of border (from its second row, while below its
// last but one), each between border's left column and its right column
// (excluded) and within the mask. A row with a non-zero pixel contributes its
// centre (first + last non-zero column) / 2. The slopes between consecutive
// centres are averaged over their middle half (all of them when fewer than
// four), and the lean is atan of that mean, in degrees. Fewer than two rows
// with a centre give no slope and no lean.
std::optional<float> subject_lean(zev::image_access_w8 mask, QRect border);

// The bounds, in the unturned photo of width x height, of border in that
// photo turned clockwise by degrees about its centre (as the working photo
// is turned). The same border when degrees is 0 or border is null.
QRect unturned_border(QRect border, float degrees, int width, int height);

// border with each coordinate brought into 0 .. width - 1 and 0 .. height - 1.
QRect clamped_border(QRect border, int width, int height);
}  // namespace vel
