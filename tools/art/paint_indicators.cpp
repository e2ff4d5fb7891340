// The indicators of the dark check boxes and radio buttons, 14 x 14, in four
// states each: enabled or disabled, unchecked or checked.
#include <QPainterPath>

#include "art.h"
#include "art_paint.h"

namespace art
{
namespace
{
const int indicator_size = 14;

struct indicator_colours
{
    QColor border;
    QColor fill;
    QColor mark;
};

// The values are filled in by position as border, fill and mark; a swapped pair would still
// compile and only show in the picture.
const indicator_colours enabled_indicator_colours{QColor(99, 99, 99), QColor(38, 38, 38), QColor(198, 213, 210)};
const indicator_colours disabled_indicator_colours{QColor(70, 70, 70), QColor(47, 47, 47), QColor(100, 100, 100)};

QImage check_box(const indicator_colours& colours, bool checked)
{
    QImage image = transparent_image(indicator_size, indicator_size);
    QPainter painter(&image);
    // The box is two nested fills, the smaller leaving a one-pixel border. Both lie on whole
    // pixels, so they stay sharp and need no antialiasing.
    painter.fillRect(0, 0, indicator_size, indicator_size, colours.border);
    painter.fillRect(1, 1, indicator_size - 2, indicator_size - 2, colours.fill);
    if (checked)
    {
        // Smoothing is switched on only for the slanted tick. With its pen of 2 the tick reaches
        // from about 2.5 to 11.5 across, inside the fill that spans 1 to 13.
        prepare_painter(painter);
        QPainterPath tick;
        tick.moveTo(3.5, 7.0);
        tick.lineTo(6.0, 10.0);
        tick.lineTo(10.5, 3.5);
        painter.setPen(QPen(colours.mark, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(tick);
    }
    return image;
}

QImage radio_button(const indicator_colours& colours, bool checked)
{
    QImage image = transparent_image(indicator_size, indicator_size);
    QPainter painter(&image);
    prepare_painter(painter);
    painter.setPen(QPen(colours.border, 1.0));
    painter.setBrush(colours.fill);
    // A one-pixel pen is centred on its path, so the ring runs from 0.5 to 13.5 and its outer edge
    // just touches the image's edges at 0 and 14 without being cut.
    painter.drawEllipse(QRectF(0.5, 0.5, indicator_size - 1, indicator_size - 1));
    if (checked)
    {
        painter.setPen(Qt::NoPen);
        painter.setBrush(colours.mark);
        // The dot spans 4 to 10, so its centre at 7 is also the ring's.
        painter.drawEllipse(QRectF(4, 4, indicator_size - 8, indicator_size - 8));
    }
    return image;
}
}  // namespace

std::vector<art_image> paint_indicators()
{
    return {
        {"gui/checkbox/unchecked.png", check_box(enabled_indicator_colours, false)},
        {"gui/checkbox/checked.png", check_box(enabled_indicator_colours, true)},
        {"gui/checkbox/disabled_unchecked.png", check_box(disabled_indicator_colours, false)},
        {"gui/checkbox/disabled_checked.png", check_box(disabled_indicator_colours, true)},
        {"gui/radio/unchecked.png", radio_button(enabled_indicator_colours, false)},
        {"gui/radio/checked.png", radio_button(enabled_indicator_colours, true)},
        {"gui/radio/disabled_unchecked.png", radio_button(disabled_indicator_colours, false)},
        {"gui/radio/disabled_checked.png", radio_button(disabled_indicator_colours, true)},
    };
}
}  // namespace art
