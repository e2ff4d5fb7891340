// Display colour management by tables: every 24-bit colour once through a
// colour transform, so that converting a shown pixel is one table look-up.
// Entry i of a table is the opaque colour 0xFF000000 + i (red in bits 16 to
// 23, green 8 to 15, blue 0 to 7) after the transform.
#pragma once

#include <vector>

#include <QImage>

#include <lcms2.h>

#include "toolkit/image/colour_transforms.h"
#include "toolkit/image/pixel.h"

namespace views
{
constexpr int colour_table_entries = 1 << 24;

// Rebuilds the table through transform (8-bit BGRA in and out, safe to share
// between threads: made with cmsFLAGS_NOCACHE); the identity without one.
void build_colour_table(std::vector<zev::pixel_argb>& table, cmsHTRANSFORM transform);

// The transform from the main window's screen to the external view's screen:
// 8-bit BGRA both sides, perceptual, alpha copied, no cache. None when either
// profile is missing or is not an RGB profile, or when the profiles are not
// used (too large, too slow to build: zev::colour_transforms). Shared with
// every other holder of the same transform. The photo table is made through
// the same kind of transform.
zev::colour_transforms::shared_transform create_display_transform(cmsHPROFILE from, cmsHPROFILE to);

// out := composed (32-bit ARGB) with every colour looked up in the table and
// every alpha kept; out takes composed's size. A table that is not complete
// gives an unchanged copy.
void convert_through_table(const QImage& composed, QImage& out, const std::vector<zev::pixel_argb>& table);
}  // namespace views
