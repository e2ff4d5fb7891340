// The mean of the middle half of values, for the row-scan analysis of masks
// (image_unified<Impl>::centre_line_angle).
#pragma once

#include <vector>

namespace zev
{
// Sorts values in place and averages the elements q .. 3q - 1 (q = n / 4);
// fewer than four values give their plain mean, none gives 0.
float interquartile_mean(std::vector<float>& values);
}  // namespace zev
