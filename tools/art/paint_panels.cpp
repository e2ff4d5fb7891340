// The 9 x 9 frames of the dark panels, cut 3 pixels from each edge: a grey
// double line around a transparent centre; the topless one leaves the top open.
#include "art.h"
#include "art_paint.h"

namespace art
{
namespace
{
QImage panel_border(bool topless)
{
    const int size = 9;
    QImage image = transparent_image(size, size);
    QPainter painter(&image);
    const QColor outer(30, 30, 30);
    const QColor inner(99, 99, 99);
    const int top = topless ? -3 : 0;  // the frame runs on past the top edge
    painter.setPen(Qt::NoPen);
    painter.setBrush(outer);
    painter.drawRect(0, top, size, size - top);
    painter.setBrush(inner);
    painter.drawRect(1, top + 1, size - 2, size - 2 - top);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.setBrush(Qt::transparent);
    painter.drawRect(2, top + 2, size - 4, size - 4 - top);
    return image;
}
}  // namespace

std::vector<art_image> paint_panels()
{
    return {
        {"gui/panel/border.png", panel_border(false)},
        {"gui/panel/border_topless.png", panel_border(true)},
    };
}
}  // namespace art
