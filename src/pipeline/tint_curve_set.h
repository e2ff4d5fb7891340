// Three 256-entry tone curves, one per colour channel: the output value for
// each input value. The background tint bends the cut-out's colours with them.
#pragma once

#include <array>
#include <cstdint>

namespace vel
{
struct tint_curve_set
{
    std::array<uint8_t, 256> red;
    std::array<uint8_t, 256> green;
    std::array<uint8_t, 256> blue;

    // Every curve the identity.
    static tint_curve_set identity()
    {
        tint_curve_set curves;
        for (int i = 0; i < 256; ++i)
            curves.red[i] = curves.green[i] = curves.blue[i] = static_cast<uint8_t>(i);
        return curves;
    }
};
}  // namespace vel
