// Number reading shared by the JSON readers of the metadata descriptions.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace zev::metadata_impl
{
// Truncates toward zero and clamps into the 32-bit range: JSON numbers come
// from outside, and a plain cast of an out-of-range double is undefined.
inline std::int32_t truncate_to_int32(double value)
{
    if (std::isnan(value))
        return 0;
    constexpr double lowest = std::numeric_limits<std::int32_t>::min();
    constexpr double highest = std::numeric_limits<std::int32_t>::max();
    if (value <= lowest)
        return std::numeric_limits<std::int32_t>::min();
    if (value >= highest)
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(value);
}
}  // namespace zev::metadata_impl
