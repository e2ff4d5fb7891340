/*
 * Turns the dial position into the strengths the kernels use, all from one single-precision
 * percentage.
 */
#include "src/pipeline/pipeline_kernels.h"

#include <cmath>

namespace vel::kernels
{
namespace
{
// The dial's percentage, as single precision.
float lut_percent(int lut_position)
{
    return static_cast<float>(lut_position / 1000.0);
}
}  // namespace

int lut_strength_1024(int lut_position)
{
    // The cast truncates: position 50000 gives 512, and 99950 gives 1023, not 1024.
    return static_cast<int>(lut_percent(lut_position) / 100.0f * 1024.0f);
}

int lut_strength_256(int lut_position)
{
    return static_cast<int>(std::round(lut_percent(lut_position) * 256.0f / 100.0f));
}

float lut_blend_factor(int lut_position)
{
    return lut_percent(lut_position) / 100.0f;
}
}  // namespace vel::kernels
