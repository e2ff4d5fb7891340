// The icons of the photo, background, theme and save panels: the open folder,
// the four shift arrows, the undo marks, the lookup table's eye, the trash
// can, the four background types, and the tick ring behind the panels' dials.
// The tool icons are alpha masks (the buttons colour them); the background
// types keep their own colours.
#include <cmath>

#include <QPainterPath>
#include <QPolygonF>

#include "art.h"
#include "art_paint.h"

namespace art
{
namespace
{
// Draws each picture in code at a fixed pixel size and pairs it with its output path in the list
// that paint_photo_panels returns. The folder, undo, eye and trash icons go through photo_canvas:
// construct it, draw with its painter, then return done(). The background types and the dial ring
// open their own QPainter on a transparent image and end it before returning. Nothing is kept
// between calls, and where shapes overlap the later one covers the earlier.
const QColor mask_colour(255, 255, 255);

// Fixes the stroke colour to mask_colour, so a drawing gives only its size and sets a pen just
// where it needs another width or colour.
struct photo_canvas : stroke_canvas
{
    photo_canvas(int width, int height) : stroke_canvas(width, height, mask_colour) {}
};

// A folder with its flap open.
QImage open_folder(int width, int height)
{
    photo_canvas c(width, height);
    QPainterPath back;
    // The half coordinates centre a one-pixel stroke on a pixel, so it fills one column or row
    // instead of straddling two. The path stays open because the front flap covers the lower
    // right.
    back.moveTo(0.5, height - 1.5);
    back.lineTo(0.5, 1.5);
    back.lineTo(4.5, 1.5);
    back.lineTo(5.5, 3.0);
    back.lineTo(width - 2.5, 3.0);
    back.lineTo(width - 2.5, 5.0);
    c.painter.drawPath(back);
    QPolygonF front;
    front << QPointF(0.5, height - 1.5) << QPointF(3.0, 5.5) << QPointF(width - 0.5, 5.5)
          << QPointF(width - 3.0, height - 1.5);
    c.painter.setBrush(mask_colour);
    c.painter.drawPolygon(front);
    return c.done();
}

QImage arrow(int width, int height, arrow_direction direction)
{
    return arrow_icon(width, height, direction, mask_colour, 0.5);
}

// A bent arrow turning back to the left.
QImage undo(int width, int height, double pen)
{
    photo_canvas c(width, height);
    const double w = width, h = height;
    // The tip is as deep as head and twice as high. At 14 x 12 head is 5.4, so the tip spans y 0
    // to 10.8 and the shaft runs along y 5.4.
    const double head = h * 0.45;
    c.painter.setPen(QPen(mask_colour, pen, Qt::SolidLine, Qt::FlatCap));
    QPainterPath bend;
    // Starts inside the tip, whose base lies at x = head, so the flat end of the shaft is hidden
    // and no gap shows.
    bend.moveTo(head * 0.8, head);
    bend.lineTo(w * 0.55, head);
    // Both control points lie near the right edge and pull the curve round. The end sits half a
    // pen above the bottom, so the stroke just touches the edge and is not clipped.
    bend.cubicTo(QPointF(w - 0.5, head), QPointF(w - 0.5, h - pen / 2), QPointF(w * 0.45, h - pen / 2));
    c.painter.drawPath(bend);
    QPolygonF tip;
    tip << QPointF(0, head) << QPointF(head, 0) << QPointF(head, 2 * head);
    c.painter.setPen(Qt::NoPen);
    c.painter.setBrush(mask_colour);
    c.painter.drawPolygon(tip);
    return c.done();
}

void draw_eye(QPainter& p, const QRectF& box, const QColor& colour)
{
    QPainterPath lids;
    lids.moveTo(box.left(), box.center().y());
    // A quadratic curve passes halfway between its chord and its control point. With the control
    // half a box height above the top, the lid peaks exactly at box.top(): for the 16 x 8 eye the
    // control is at y -3 and the peak at 0.5. The lower lid mirrors this.
    lids.quadTo(box.center().x(), box.top() - box.height() * 0.5, box.right(), box.center().y());
    lids.quadTo(box.center().x(), box.bottom() + box.height() * 0.5, box.left(), box.center().y());
    p.setPen(QPen(colour, 1.0));
    p.setBrush(Qt::NoBrush);
    p.drawPath(lids);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    const double r = box.height() * 0.36;
    p.drawEllipse(box.center(), r, r);
}

QImage eye(int width, int height)
{
    photo_canvas c(width, height);
    draw_eye(c.painter, QRectF(0.5, 0.5, width - 1, height - 1), mask_colour);
    return c.done();
}

// The eye in the panels' grey, struck through in red: the table is off.
QImage eye_struck(int width, int height)
{
    photo_canvas c(width, height);
    // At 16 x 12 this box is 15 x 7, the same as the plain eye's at 16 x 8, only two pixels lower;
    // the extra height leaves room for the stroke.
    draw_eye(c.painter, QRectF(0.5, 2.5, width - 1, height - 5), QColor(129, 136, 133));
    // draw_eye leaves the painter without a pen, so one must be set before the line.
    c.painter.setPen(QPen(QColor(200, 64, 56), 1.6, Qt::SolidLine, Qt::RoundCap));
    c.painter.drawLine(QPointF(2, height - 1), QPointF(width - 2, 1));
    return c.done();
}

QImage trash(int side)
{
    photo_canvas c(side, side);
    QPainter& p = c.painter;
    const double s = side;
    p.drawLine(QPointF(1.5, 2.5), QPointF(s - 1.5, 2.5));
    p.drawLine(QPointF(s * 0.38, 1), QPointF(s * 0.62, 1));
    // With side 13 the can spans 2.5 to 10.5 across and 4.5 to 11.5 down; the ribs stop at 9.5,
    // two pixels above its floor.
    p.drawRect(QRectF(2.5, 4.5, s - 5, s - 6));
    p.drawLine(QPointF(s / 2, 6.5), QPointF(s / 2, s - 3.5));
    p.drawLine(QPointF(s * 0.32, 6.5), QPointF(s * 0.32, s - 3.5));
    p.drawLine(QPointF(s * 0.68, 6.5), QPointF(s * 0.68, s - 3.5));
    return c.done();
}

// The background types: a framed swatch of what the subject is put on.
enum class backdrop
{
    transparent,
    white,
    black,
    image
};

QImage background_type(backdrop kind)
{
    const int width = 19, height = 18;
    QImage image = transparent_image(width, height);
    QPainter p(&image);
    const QRect swatch(2, 2, width - 4, height - 4);
    // There is no default case: a new backdrop value without a case of its own would give an empty
    // frame.
    switch (kind)
    {
    case backdrop::transparent:
        // Five tiles of 3 fill the 15 pixel width exactly, but five rows take 15 of 14 pixels. The
        // extra row, y 16, is covered by the frame's bottom line, so the frame has to be drawn
        // afterwards.
        for (int y = 0; y < swatch.height(); y += 3)
            for (int x = 0; x < swatch.width(); x += 3)
                p.fillRect(QRect(swatch.x() + x, swatch.y() + y, 3, 3),
                           ((x + y) / 3) % 2 ? QColor(70, 70, 70) : QColor(170, 170, 170));
        break;
    case backdrop::white: p.fillRect(swatch, QColor(250, 250, 250)); break;
    case backdrop::black: p.fillRect(swatch, QColor(8, 8, 8)); break;
    case backdrop::image:
    {
        QLinearGradient sky(0, swatch.top(), 0, swatch.bottom());
        sky.setColorAt(0, QColor(92, 150, 214));
        sky.setColorAt(1, QColor(186, 214, 240));
        p.fillRect(swatch, sky);
        prepare_painter(p);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(246, 214, 80));
        p.drawEllipse(QPointF(swatch.right() - 3.5, swatch.top() + 3.5), 2.0, 2.0);
        QPolygonF hills;
        // QRect's right() and bottom() name the last pixel inside, here 16 and 15, so the added 1
        // takes the hills to the swatch's true edge.
        hills << QPointF(swatch.left(), swatch.bottom() + 1) << QPointF(swatch.left() + 5, swatch.top() + 6)
              << QPointF(swatch.left() + 9, swatch.top() + 10) << QPointF(swatch.left() + 12, swatch.top() + 8)
              << QPointF(swatch.right() + 1, swatch.bottom() + 1);
        p.setBrush(QColor(64, 128, 72));
        p.drawPolygon(hills);
        break;
    }
    }
    // The image case has prepared the painter for smooth shapes; with antialiasing left on, a
    // one-pixel line at whole coordinates would blur over two pixels.
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(QColor(99, 99, 99), 1));
    p.setBrush(Qt::NoBrush);
    // Without antialiasing this outline covers columns 1 and 17 and rows 1 and 16, just outside
    // the swatch, leaving a one-pixel clear margin all round.
    p.drawRect(swatch.adjusted(-1, -1, 0, 0));
    p.end();
    return image;
}

// Tick marks around a 39 x 41 dial over its 300 degrees, longer at the ends
// and in the middle.
QImage dial_raster()
{
    const int width = 39, height = 41;
    QImage image = transparent_image(width, height);
    QPainter p(&image);
    prepare_painter(p);
    const QPointF centre(width / 2.0, height / 2.0 + 1);
    const int ticks = 11;
    for (int i = 0; i < ticks; ++i)
    {
        // Eleven ticks make ten steps of 30 degrees, clockwise from 240 at the lower left through
        // 90 at the top (i = 5) to -60 at the lower right.
        const double angle = (240.0 - i * 300.0 / (ticks - 1)) * M_PI / 180.0;
        // The sine is negated because y grows downwards in the image.
        const QPointF direction(std::cos(angle), -std::sin(angle));
        const bool major = i == 0 || i == ticks / 2 || i == ticks - 1;
        // From the centre at x 19.5 the ticks reach 0.5 and 38.5, which just fits the width of 39;
        // a larger radius would be clipped.
        const double outer = 19.0;
        const double inner = major ? 15.5 : 17.0;
        p.setPen(QPen(major ? QColor(160, 168, 165) : QColor(110, 116, 114), 1.0, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(centre + direction * inner, centre + direction * outer);
    }
    p.end();
    return image;
}
}  // namespace

std::vector<art_image> paint_photo_panels()
{
    return {
        {"images/icon_open.png", open_folder(13, 12)},
        {"images/icon_arrow_up.png", arrow(13, 7, arrow_direction::up)},
        {"images/icon_arrow_down.png", arrow(13, 7, arrow_direction::down)},
        {"images/icon_arrow_left.png", arrow(7, 13, arrow_direction::left)},
        {"images/icon_arrow_right.png", arrow(7, 13, arrow_direction::right)},
        {"images/icon_undo.png", undo(14, 12, 2.0)},
        {"images/icon_undo_small.png", undo(10, 8, 1.5)},
        {"images/icon_eye.png", eye(16, 8)},
        {"images/icon_eye_disabled.png", eye_struck(16, 12)},
        {"images/trash.png", trash(13)},
        {"images/button_bg_transparent.png", background_type(backdrop::transparent)},
        {"images/button_bg_white.png", background_type(backdrop::white)},
        {"images/button_bg_black.png", background_type(backdrop::black)},
        {"images/button_bg_image.png", background_type(backdrop::image)},
        {"gui/poti/raster.png", dial_raster()},
    };
}
}  // namespace art
