// The image and plane kinds the mask pipeline works with.
#pragma once

#include "src/pipeline/mask_offset.h"
#include "toolkit/image/image_unified.h"

namespace vel
{
// 8-bit mask planes: the AI mask, the working mask and the offset planes.
using plane = zev::image_unified<zev::image_simple<1>>;
// Images the views show (QImage-backed ARGB32).
using view_image = zev::image_unified<zev::image_crossbreed>;
// Photos and backgrounds as loaded (FreeImage-backed, with their colour profile).
using photo_image = zev::image_unified<zev::image_freeimage>;

// At least two pixels, not all of one value.
bool holds_varying_values(const plane& values);
}  // namespace vel
