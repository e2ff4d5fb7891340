// The tone curves of the background tint: a dark and a bright colour of the
// background turn the cut-out's greys into colours, blended with the
// identity by the tint strength.
#pragma once

#include "src/pipeline/tint_curve_set.h"
#include "toolkit/image/pixel.h"

namespace vel
{
// Each channel's curve runs through the grey of the dark colour to the dark
// colour's channel, a middle point, and the grey of the bright colour to its
// channel (straight on beyond them); strength_percent 0 gives the identity,
// 100 the curves themselves. Colours of equal brightness give the identity.
tint_curve_set make_tint_curves(zev::pixel_argb dark, zev::pixel_argb bright, float strength_percent);
}  // namespace vel
