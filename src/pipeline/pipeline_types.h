// The image and plane kinds the mask pipeline works with.
#pragma once

#include "toolkit/image/image_unified.h"

namespace vel
{
// 8-bit mask planes: the AI mask, the working mask and the offset planes.
using plane = zev::image_unified<zev::image_simple<1>>;
// Images the views show (QImage-backed ARGB32).
using view_image = zev::image_unified<zev::image_crossbreed>;
// Photos and backgrounds as loaded (FreeImage-backed, with their colour profile).
using photo_image = zev::image_unified<zev::image_freeimage>;

// Value of an offset plane (brush, polygons, stains) that leaves the working
// mask as it is; any other value v adds 2 x (v - 127) - 1.
inline constexpr unsigned char plane_untouched = 127;
}  // namespace vel
