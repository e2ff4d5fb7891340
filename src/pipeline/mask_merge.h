// Merging the offset planes (polygons, stains) into the working mask by the
// offset rule of mask_offset.h, band-parallel, 16 or 32 bytes per step.
#pragma once

#include <QRect>

#include "toolkit/image/pixel.h"

namespace vel
{
// mask = offset_merged(mask, offsets) inside region (inclusive, cut to the
// planes). Planes of different sizes, or without pixels, are left alone.
void merge_offset_plane(zev::image_access_w8 mask, zev::image_access_w8 offsets, QRect region);

// The polygon plane over the whole mask, but only when region is a real one
// (x1, y1 >= 0, x2 > x1, y2 > y1): callers pass the update region and a
// degenerate one means "nothing to update".
void merge_polygon_plane(QRect region, zev::image_access_w8 polygons, zev::image_access_w8 mask);

// The stain plane inside region only, and only when the mask is wider and
// higher than 2 pixels.
void merge_stain_plane(QRect region, zev::image_access_w8 stains, zev::image_access_w8 mask);
}  // namespace vel
