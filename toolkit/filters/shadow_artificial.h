// Artificial drop shadow: darkens the transparent surroundings of a cut-out
// subject in a four-byte image with alpha. The shadow is the image's own
// alpha, blurred and scaled by strength; a copy of the alpha lifted by
// vertical_offset, widened sideways by mask_spread and softened by mask_blur
// is cut out of it, and what remains (along the lower edge of the subject and
// below it) is added to the alpha as black. Colours come out multiplied by
// their alpha. Distances are fractions of the image's longer side.
//
// The pixels are width x height zev::pixel_argb rows, the view's pitch
// apart; bytes between the rows are left as they are. A strength of 0 or
// less (or NaN) changes nothing. Timings are printed on standard output.
#pragma once

#include "toolkit/image/pixel.h"

namespace zev
{
void shadow_artificial_sse2(image_access<pixel_argb> image, float strength, float shadow_blur, float mask_blur,
                            float vertical_offset, float mask_spread);
void shadow_artificial_avx2(image_access<pixel_argb> image, float strength, float shadow_blur, float mask_blur,
                            float vertical_offset, float mask_spread);
}  // namespace zev
