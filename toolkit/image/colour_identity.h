// Whether a shared colour transform gives 8-bit pixels back as they were: a
// photo taken as sRGB shown on an sRGB screen converts every colour to
// itself, and a conversion in place that changes nothing can be skipped.
#pragma once

#include "toolkit/image/colour_transforms.h"

namespace zev::colour_transforms
{
// True once it is known that converting blue-green-red-alpha pixels of a
// byte a channel in place through the transform leaves every pixel as it
// was. The first question about a transform starts the check on a pool
// thread (every one of the 2^24 colours converted, about a tenth of a
// second), and the answer is false until it has ended; so is it for a
// transform of other pixels, a null one, and one that changes any colour.
// The answer is kept while the transform lives. Safe from any thread.
bool keeps_every_colour(const shared_transform& transform);

// While held, a first question begins no check: the answer stays false (the
// pixels are converted) until the checks are let go, which begins those
// asked meanwhile. For a start whose first paint must not share the
// processors with a check.
void hold_colour_checks();
void release_colour_checks();

// How many checks were begun in all (for tests).
int colour_checks_begun();

// Waits for the checks under way to end (for tests).
void wait_for_colour_checks();
}  // namespace zev::colour_transforms
