// Alpha blending of a cut-out (top) over a background (bottom) into an output
// image of the bottom's size.
#pragma once

#include "toolkit/image/image_unified.h"

namespace zev
{
// Colour = bottom x (255 - a) / 255 + top x a / 255 with a the top's alpha;
// alpha = 255 - (255 - bottom alpha) x (255 - a) / 255. Straight (not
// premultiplied) alpha, integer arithmetic, divisions truncating.
struct policy_alpha_mul
{
};

// Lays top over bottom into output, every pixel by Policy. A top or output of
// another size is first replaced by its scaled_bilinear to the bottom's size
// (so the caller's top changes); an output without pixels gets them. Bottom
// and top must hold 4 bytes per pixel, and so must a FreeImage output that
// holds a bitmap: other depths (an empty bottom among them) are refused with a
// zev::exception before anything changes.
template <typename Bottom, typename Top, typename Output, typename Policy>
void image_blend_alpha(image_unified<Bottom>& bottom, image_unified<Top>& top, image_unified<Output>& output);
}  // namespace zev
