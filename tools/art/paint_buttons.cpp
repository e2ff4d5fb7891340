// The nine-slice frames of the push buttons, 9 x 9, cut by the style sheets
// into a 3-pixel border and a stretched centre.
#include "art.h"
#include "art_paint.h"

namespace art
{
std::vector<art_image> paint_buttons()
{
    return {
        {"gui/button/dark_normal.png", button_frame(QColor(36, 36, 36), false)},
        {"gui/button/dark_pressed.png", button_frame(QColor(15, 15, 15), true)},
        {"gui/button/header_normal.png", button_frame(QColor(48, 50, 49), false)},
        {"gui/button/header_pressed.png", button_frame(QColor(26, 26, 26), true)},
        {"gui/button/blank_normal.png", transparent_image(9, 9)},
        {"gui/button/blank_pressed.png", transparent_image(9, 9)},
    };
}
}  // namespace art
