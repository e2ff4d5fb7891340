// The mask stages that the mask-geometry code supplies. Until it does, each
// leaves the planes as they are; each definition here goes when its real one
// lands in a file of its own.
#include "src/pipeline/mask_pipeline.h"

namespace vel
{
void mask_pipeline::rotation_correction() {}

void mask_pipeline::update_mask(QRect, zev::image_access_argb32, zev::image_access_w8, zev::image_access_w8, bool) {}

void mask_pipeline::update_polygons() {}

void mask_pipeline::merge_polygon_mask(QRect, plane&, plane&) {}

void mask_pipeline::remove_stains_new(QRect) {}

void mask_pipeline::merge_stain_mask(QRect) {}

void mask_pipeline::border_shrink(bool, bool) {}
}  // namespace vel
