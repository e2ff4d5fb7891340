// The mask panel's amounts on their faders: a position p stands for the size
// 10^(p/1000), the brush smoothness for 10^(p/1000) - 1.26 pixels. A
// position shows its amount truncated; a typed amount goes to the smallest
// position that shows it (or the next larger amount a position can show), so
// that it comes back the same from the stored position.
#pragma once

#include <QString>

namespace vel
{
// The smallest fader position whose size is at least size; 0 for a size of
// 0 or less, at least 1 for any other, since position 0 shows "0".
int size_position(int size);
// The size a fader position stands for, truncated, at most cap; 0 at
// position 0.
int position_size(float position, int cap);
// The smoothness field's text for a fader position: two decimals cut to
// three characters ("4.3", "100"), "0" at position 0.
QString smoothness_text(float position);
// The smallest smoothness fader position, 100..2010, whose text reads at
// least the typed number of pixels (100 at most).
int smoothness_position(float pixels);
// The smoothness a field's text reads as, in pixels; 0 when it is no number.
float smoothness_pixels(const QString& text);
}  // namespace vel
