// The faders' film strips: 121 frames, frame n showing the handle at
// position n of 0 (minimum) to 120 (maximum). The shown cutout of each frame
// and its pitch are the ones the faders cut out; a bright line marks the
// handle's centre.
#include <cmath>

#include "art.h"
#include "art_paint.h"

namespace art
{
namespace
{
const int frame_count = 121;

struct fader_colours
{
    QColor groove;
    QColor groove_edge;
    QColor track;
    QColor handle;
    QColor handle_edge;
    QColor centre_line;
};

const fader_colours enabled_colours{QColor(18, 18, 18), QColor(72, 72, 72), QColor(92, 104, 102),
                                    QColor(150, 156, 154), QColor(40, 40, 40), QColor(250, 250, 250)};
const fader_colours disabled_colours{QColor(30, 30, 30), QColor(58, 58, 58), QColor(52, 52, 52),
                                     QColor(86, 86, 86), QColor(40, 40, 40), QColor(130, 130, 130)};

// The handle's offset inside the travel for frame n.
int travel(int n, int length)
{
    return static_cast<int>(std::lround(n * length / double(frame_count - 1)));
}

// One horizontal frame: the cutout is where the fader cuts it out.
void paint_horizontal_frame(QPainter& painter, const QRect& cutout, int handle_width, int groove_height, int n,
                            bool centre_mark, const fader_colours& colours)
{
    const int groove_top = cutout.top() + (cutout.height() - groove_height) / 2;
    const QRect groove(cutout.left(), groove_top, cutout.width(), groove_height);
    const int handle_left = cutout.left() + travel(n, cutout.width() - handle_width);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colours.groove);
    painter.drawRoundedRect(groove, groove_height / 2.0, groove_height / 2.0);
    painter.setBrush(colours.track);
    painter.drawRoundedRect(QRect(groove.left(), groove.top(), handle_left - groove.left() + handle_width / 2,
                                  groove_height),
                            groove_height / 2.0, groove_height / 2.0);
    painter.setPen(QPen(colours.groove_edge, 1));
    painter.drawLine(QPointF(groove.left() + 2, groove.bottom() + 0.5), QPointF(groove.right() - 2, groove.bottom() + 0.5));
    if (centre_mark)
    {
        const double middle = cutout.left() + cutout.width() / 2.0;
        painter.drawLine(QPointF(middle, cutout.top()), QPointF(middle, groove.top() - 1));
        painter.drawLine(QPointF(middle, groove.bottom() + 2), QPointF(middle, cutout.bottom() + 1));
    }
    const QRectF handle(handle_left + 0.5, cutout.top() + 0.5, handle_width - 1, cutout.height() - 1);
    painter.setPen(QPen(colours.handle_edge, 1));
    painter.setBrush(colours.handle);
    painter.drawRoundedRect(handle, 3, 3);
    painter.setPen(QPen(colours.centre_line, 1));
    const double centre = handle_left + handle_width / 2 + 0.5;
    painter.drawLine(QPointF(centre, cutout.top() + 3), QPointF(centre, cutout.bottom() - 2));
}

QImage horizontal_strip(int width, int pitch, QRect cutout, int handle_width, int groove_height, bool centre_mark,
                        const fader_colours& colours)
{
    QImage strip = transparent_image(width, pitch * frame_count);
    QPainter painter(&strip);
    prepare_painter(painter);
    for (int n = 0; n < frame_count; ++n)
        paint_horizontal_frame(painter, cutout.translated(0, pitch * n), handle_width, groove_height, n, centre_mark,
                               colours);
    return strip;
}

// The vertical strip is the horizontal one turned: frame n lies 40 columns
// further right, its minimum at the bottom.
QImage vertical_strip(bool centre_mark)
{
    const int pitch = 40;
    const QRect cutout(10, 9, 230, 22);  // of frame 0, in the unturned strip
    QImage turned = transparent_image(250, pitch * frame_count);
    QPainter painter(&turned);
    prepare_painter(painter);
    for (int n = 0; n < frame_count; ++n)
        paint_horizontal_frame(painter, cutout.translated(0, pitch * n), 35, 6, n, centre_mark, enabled_colours);
    painter.end();
    // A quarter turn counter-clockwise: frame rows become columns and the
    // maximum end of the travel comes to the top.
    QTransform turn;
    turn.rotate(-90);
    return turned.transformed(turn).convertToFormat(QImage::Format_ARGB32);
}
}  // namespace

std::vector<art_image> paint_faders()
{
    return {
        {"gui/fader/fader_small.png", horizontal_strip(85, 32, QRect(2, 10, 81, 12), 9, 4, false, enabled_colours)},
        {"gui/fader/fader_small_disabled.png",
         horizontal_strip(85, 32, QRect(2, 10, 81, 12), 9, 4, false, disabled_colours)},
        {"gui/fader/fader_medium_no_center_mark.png",
         horizontal_strip(200, 40, QRect(8, 9, 185, 22), 28, 6, false, enabled_colours)},
        {"gui/fader/fader_normal_no_center_mark.png",
         horizontal_strip(250, 40, QRect(10, 9, 230, 22), 35, 6, false, enabled_colours)},
        {"gui/fader/fader_normal_center_mark.png",
         horizontal_strip(250, 40, QRect(10, 9, 230, 22), 35, 6, true, enabled_colours)},
        {"gui/fader/fader_normal_no_center_mark_vertical.png", vertical_strip(false)},
        {"gui/fader/fader_normal_center_mark_vertical.png", vertical_strip(true)},
    };
}
}  // namespace art
