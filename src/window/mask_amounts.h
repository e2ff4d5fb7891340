// The mask panel's amounts on their faders: a position p stands for the size
// 10^(p/1000), the brush smoothness for 10^(p/1000) - 1.26 pixels. Both ways
// round, so that a typed size survives the trip through its fader.
#pragma once

#include <QString>

namespace vel
{
// The fader position of a size; 0 for a size of 0 or less, at least 1 for
// any other, since position 0 shows "0".
int size_position(int size);
// The size a fader position stands for, at most cap; 0 at position 0.
int position_size(float position, int cap);
// The smoothness field's text for a fader position: two decimals cut to
// three characters ("4.3", "100"), "0" at position 0.
QString smoothness_text(float position);
// The smoothness fader's position for a typed number of pixels, 100..2010.
int smoothness_position(float pixels);
}  // namespace vel
