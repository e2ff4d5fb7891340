// The largest radius the filters take. Window sums of 2r + 1 samples of 255
// stay within 32 bits up to it; larger radii are refused with a zev::exception
// rather than computed wrongly.
#pragma once

namespace zev
{
constexpr int max_filter_radius = 1 << 22;

// Throws zev::exception "ERROR: <operation>: radius <r> is larger than the
// largest supported radius 4194304." when radius exceeds max_filter_radius.
void check_filter_radius(const char* operation, int radius);
}  // namespace zev
