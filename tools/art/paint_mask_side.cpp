// The header bar's and the mask-side panels' pictures: the header band and
// its logo, the five view-mode icons, the file commands, the small icons of
// the navigation, mask and header commands, and the brightness dial's backdrop.
//
// Icons that the buttons recolour are drawn as light shapes on transparency
// (only their alpha counts); icons shown in their own colours carry a pixel
// of the buttons' grey rgb(129,136,133), from which the hover copy is shifted.
#include <cmath>

#include <QLinearGradient>
#include <QPainterPath>
#include <QPolygonF>
#include <QRadialGradient>

#include "art.h"
#include "art_paint.h"

namespace art
{
namespace
{
const QColor light(230, 230, 230);
const QColor grey(129, 136, 133);
const QColor dark(38, 39, 39);
const QColor sky_top(92, 146, 170);
const QColor sky_bottom(170, 200, 196);
const QColor hills(86, 120, 96);
const QColor subject(226, 222, 210);

// Keeps an image and the painter drawing on it together for one icon. The image must stay declared
// before the painter, because members are built in that order and the painter opens on the image.
// No pen or brush is chosen here, so outlines stay unfilled until an icon sets a brush.
struct canvas
{
    canvas(int width, int height) : image(transparent_image(width, height)), painter(&image)
    {
        prepare_painter(painter);
    }
    QImage done()
    {
        // The painter has to finish before the image is handed out; call this last.
        painter.end();
        return image;
    }
    void pen(const QColor& colour, double width = 1.0)
    {
        // Replaces the whole pen and so also brings outlines back after Qt::NoPen; the brush stays
        // as it was.
        painter.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    }
    QImage image;
    QPainter painter;
};

// A bottle-like subject standing in the rectangle.
QPainterPath subject_shape(const QRectF& r)
{
    QPainterPath path;
    // Half the neck's width, measured from the middle: a rectangle 14 wide gets a neck of 2 x 2.24
    // = 4.48.
    const double neck = r.width() * 0.16;
    const double cx = r.center().x();
    path.moveTo(cx - neck, r.top());
    path.lineTo(cx + neck, r.top());
    path.lineTo(cx + neck, r.top() + r.height() * 0.28);
    // The shoulder swings from the neck at 28 percent of the height out to the full width at 50
    // percent.
    path.cubicTo(cx + r.width() / 2, r.top() + r.height() * 0.36, cx + r.width() / 2, r.top() + r.height() * 0.4,
                 cx + r.width() / 2, r.top() + r.height() * 0.5);
    path.lineTo(cx + r.width() / 2, r.bottom());
    path.lineTo(cx - r.width() / 2, r.bottom());
    path.lineTo(cx - r.width() / 2, r.top() + r.height() * 0.5);
    // The same curve as on the right, but travelled upwards, so its two control points come in
    // reverse order; change both together to keep the shape symmetrical.
    path.cubicTo(cx - r.width() / 2, r.top() + r.height() * 0.4, cx - r.width() / 2, r.top() + r.height() * 0.36,
                 cx - neck, r.top() + r.height() * 0.28);
    path.closeSubpath();
    return path;
}

// A landscape: sky and two hills inside the frame.
void landscape(QPainter& p, const QRectF& frame)
{
    // The gradient is tied to the frame's own top and bottom, so a small picture shows the full
    // range from sky_top to sky_bottom too.
    QLinearGradient sky(frame.topLeft(), frame.bottomLeft());
    sky.setColorAt(0, sky_top);
    sky.setColorAt(1, sky_bottom);
    p.setPen(Qt::NoPen);
    p.setBrush(sky);
    p.drawRect(frame);
    QPainterPath hill;
    hill.moveTo(frame.left(), frame.bottom());
    hill.cubicTo(frame.left() + frame.width() * 0.3, frame.top() + frame.height() * 0.45,
                 frame.left() + frame.width() * 0.55, frame.top() + frame.height() * 0.6, frame.right(),
                 frame.top() + frame.height() * 0.55);
    hill.lineTo(frame.bottomRight());
    hill.closeSubpath();
    // This brush and the missing pen remain set on return, so a caller that wants to draw an
    // outline next has to choose both again.
    p.setBrush(hills);
    p.drawPath(hill);
}

QImage mode_photo(int w, int h)
{
    canvas c(w, h);
    // At 58 x 36 the frame runs from 12.5 to 45.5 across and 3.5 to 32.5 down. The mask,
    // background and composite icons use the same rectangle, so the picture does not jump between
    // them.
    const QRectF frame(12.5, 3.5, w - 25, h - 7);
    c.pen(light, 2);
    c.painter.drawRect(frame);
    c.painter.setBrush(light);
    c.painter.setPen(Qt::NoPen);
    c.painter.drawEllipse(QPointF(frame.right() - 8, frame.top() + 8), 3.5, 3.5);
    QPolygonF mountains;
    // The peaks are fixed distances from the frame's upper left corner, at 58 x 36 the points
    // (24.5, 15.5) and (36.5, 20.5); only the base follows the frame's size.
    mountains << QPointF(frame.left() + 2, frame.bottom() - 2) << QPointF(frame.left() + 12, frame.top() + 12)
              << QPointF(frame.left() + 19, frame.bottom() - 9) << QPointF(frame.left() + 24, frame.top() + 17)
              << QPointF(frame.right() - 2, frame.bottom() - 2);
    c.painter.drawPolygon(mountains);
    return c.done();
}

QImage mode_mask(int w, int h)
{
    canvas c(w, h);
    const QRectF frame(12.5, 3.5, w - 25, h - 7);
    c.pen(light, 2);
    c.painter.drawRect(frame);
    c.painter.setPen(Qt::NoPen);
    c.painter.setBrush(light);
    // Stands centred at 22 to 36 across and 7 to 29 down for 58 x 36. mode_composite() uses the
    // same rectangle, so mask and composite show the subject in one place.
    c.painter.drawPath(subject_shape(QRectF(w / 2.0 - 7, 7, 14, h - 14)));
    return c.done();
}

QImage mode_background(int w, int h)
{
    canvas c(w, h);
    const QRectF frame(12.5, 3.5, w - 25, h - 7);
    landscape(c.painter, frame);
    // Clears the hill colour that landscape() leaves behind; otherwise drawing the frame would
    // paint over the whole picture.
    c.painter.setBrush(Qt::NoBrush);
    c.pen(grey, 2);
    c.painter.drawRect(frame);
    return c.done();
}

QImage mode_composite(int w, int h)
{
    canvas c(w, h);
    const QRectF frame(12.5, 3.5, w - 25, h - 7);
    // Painted from back to front: landscape, then the subject, then the frame, whose line covers
    // the landscape's edge.
    landscape(c.painter, frame);
    c.painter.setBrush(subject);
    c.pen(dark, 1);
    c.painter.drawPath(subject_shape(QRectF(w / 2.0 - 7, 7, 14, h - 14)));
    c.painter.setBrush(Qt::NoBrush);
    c.pen(grey, 2);
    c.painter.drawRect(frame);
    return c.done();
}

QImage mode_output(int w, int h)
{
    canvas c(w, h);
    // A sheet with a folded corner showing the composite.
    const QRectF sheet(15.5, 2.5, w - 31, h - 5);
    QPainterPath page;
    page.moveTo(sheet.topLeft());
    page.lineTo(sheet.right() - 7, sheet.top());
    page.lineTo(sheet.right(), sheet.top() + 7);
    page.lineTo(sheet.bottomRight());
    page.lineTo(sheet.bottomLeft());
    page.closeSubpath();
    c.painter.setBrush(QColor(240, 240, 240));
    c.pen(grey, 1.5);
    c.painter.drawPath(page);
    // The picture starts 9 below the sheet's top and so clears the folded corner, which is 7 deep.
    // At 58 x 36 it is 19 x 18.
    const QRectF picture = sheet.adjusted(4, 9, -4, -4);
    landscape(c.painter, picture);
    c.painter.setBrush(subject);
    c.pen(dark, 1);
    c.painter.drawPath(subject_shape(QRectF(picture.center().x() - 4, picture.top() + 2, 8, picture.height() - 2)));
    c.painter.setBrush(Qt::NoBrush);
    c.pen(grey, 1);
    // Together with the slanted edge of the page these two lines close the triangle of the fold.
    c.painter.drawLine(QPointF(sheet.right() - 7, sheet.top()), QPointF(sheet.right() - 7, sheet.top() + 7));
    c.painter.drawLine(QPointF(sheet.right() - 7, sheet.top() + 7), QPointF(sheet.right(), sheet.top() + 7));
    return c.done();
}

void diskette(QPainter& p, const QRectF& r, const QColor& body, const QColor& detail)
{
    p.setPen(Qt::NoPen);
    p.setBrush(body);
    QPainterPath shape;
    shape.moveTo(r.topLeft());
    shape.lineTo(r.right() - r.width() * 0.2, r.top());
    shape.lineTo(r.right(), r.top() + r.height() * 0.2);
    shape.lineTo(r.bottomRight());
    shape.lineTo(r.bottomLeft());
    shape.closeSubpath();
    p.drawPath(shape);
    p.setBrush(detail);
    // Ends at 70 percent of the width, short of the cut corner that begins at 80 percent.
    p.drawRect(QRectF(r.left() + r.width() * 0.25, r.top() + 1, r.width() * 0.45, r.height() * 0.3));
    // The margins of 18 percent on both sides of the 64 percent centre this field.
    p.drawRect(QRectF(r.left() + r.width() * 0.18, r.top() + r.height() * 0.55, r.width() * 0.64, r.height() * 0.38));
}

QImage save_picture(int w, int h)
{
    canvas c(w, h);
    // These coordinates are fixed and laid out for 64 x 26: the diskette takes 6 to 28 across, the
    // picture 33.5 to 59.5. Another size would need new numbers.
    diskette(c.painter, QRectF(6, 2, 22, 22), grey, QColor(230, 230, 230));
    const QRectF picture(33.5, 4.5, 26, 18);
    landscape(c.painter, picture);
    c.painter.setBrush(Qt::NoBrush);
    c.pen(QColor(230, 230, 230), 1);
    c.painter.drawRect(picture);
    return c.done();
}

QImage save_folder(int w, int h)
{
    canvas c(w, h);
    QPainterPath folder;
    folder.moveTo(30, 5);
    folder.lineTo(38, 5);
    folder.lineTo(41, 8);
    folder.lineTo(58, 8);
    folder.lineTo(58, 23);
    folder.lineTo(30, 23);
    folder.closeSubpath();
    c.painter.setPen(Qt::NoPen);
    c.painter.setBrush(light);
    c.painter.drawPath(folder);
    // Several pictures go: three stacked sheets.
    for (int i = 0; i < 3; ++i)
    {
        c.pen(light, 1.5);
        c.painter.setBrush(Qt::NoBrush);
        // Each sheet lies 4 further right and 3 lower than the one before. The last ends at 27.5,
        // just left of the folder at 30, and since none is filled, the outlines show through each
        // other.
        c.painter.drawRect(QRectF(5.5 + i * 4, 4.5 + i * 3, 14, 12));
    }
    return c.done();
}

QImage trash_big(int side)
{
    canvas c(side, side);
    c.pen(light, 2);
    c.painter.drawLine(QPointF(4, 6), QPointF(side - 4, 6));
    c.painter.drawLine(QPointF(10, 3), QPointF(side - 10, 3));
    c.painter.setBrush(Qt::NoBrush);
    QPolygonF can;
    // The can narrows by 1.5 on each side: for side 26 it spans 6 to 20 at the top and 7.5 to 18.5
    // at the bottom.
    can << QPointF(6, 8) << QPointF(side - 6, 8) << QPointF(side - 7.5, side - 2) << QPointF(7.5, side - 2);
    c.painter.drawPolygon(can);
    for (double x : {side * 0.38, side * 0.5, side * 0.62})
        c.painter.drawLine(QPointF(x, 11), QPointF(x, side - 5));
    return c.done();
}

QImage combo_arrow(int side)
{
    canvas c(side, side);
    c.painter.setPen(Qt::NoPen);
    c.painter.setBrush(QColor(198, 213, 210));
    QPolygonF arrow;
    // Given as shares of the side, so the arrow scales with the image; for side 24 the tip lies at
    // (12, 14.88).
    arrow << QPointF(side * 0.3, side * 0.4) << QPointF(side * 0.7, side * 0.4) << QPointF(side * 0.5, side * 0.62);
    c.painter.drawPolygon(arrow);
    return c.done();
}

QImage external_view_icon(int side)
{
    canvas c(side, side);
    c.pen(light, 1);
    // The screen stays clear of the top and right edges, at side 14 ending at 10.5 across, which
    // leaves room for the arrow's tip at (12.5, 1.5).
    c.painter.drawRect(QRectF(0.5, 2.5, side - 4, side - 6));
    c.painter.drawLine(QPointF(3, side - 1.5), QPointF(side - 6, side - 1.5));
    // The arrow out to the other screen.
    c.pen(light, 1.5);
    c.painter.drawLine(QPointF(side * 0.45, side * 0.6), QPointF(side - 1.5, 1.5));
    c.painter.drawLine(QPointF(side - 1.5, 1.5), QPointF(side - 5.5, 1.5));
    c.painter.drawLine(QPointF(side - 1.5, 1.5), QPointF(side - 1.5, 5.5));
    return c.done();
}

QImage polygon_icon(int side)
{
    canvas c(side, side);
    QPolygonF shape;
    // The corners are laid out for side 14: a dot of radius 1.5 around the outermost ones, such as
    // (12.5, 10) or (6, 12.5), just touches the edge of the image.
    shape << QPointF(2, 3) << QPointF(11, 1.5) << QPointF(12.5, 10) << QPointF(6, 12.5) << QPointF(1.5, 9);
    c.pen(light, 1);
    c.painter.setBrush(Qt::NoBrush);
    c.painter.drawPolygon(shape);
    c.painter.setPen(Qt::NoPen);
    c.painter.setBrush(light);
    for (const QPointF& vertex : shape)
        c.painter.drawEllipse(vertex, 1.5, 1.5);
    return c.done();
}

QImage settings_icon(int w, int h)
{
    canvas c(w, h);
    const QPointF centre(w / 2.0, h / 2.0);
    QPainterPath gear;
    const double outer = h / 2.0 - 0.2, inner = outer - 2;
    for (int i = 0; i < 16; ++i)
    {
        const double angle = i * M_PI / 8;
        // Points go round in steps of 22.5 degrees, two on the outer radius and then two on the
        // inner one, which makes four teeth. At 14 x 13 the radii are 6.3 and 4.3.
        const double radius = (i / 2) % 2 == 0 ? outer : inner;
        const QPointF point(centre.x() + radius * std::cos(angle), centre.y() + radius * std::sin(angle));
        if (i == 0)
            gear.moveTo(point);
        else
            gear.lineTo(point);
    }
    gear.closeSubpath();
    gear.addEllipse(centre, 2, 2);
    // With this rule the area inside both the gear and the small circle counts as outside, which
    // cuts the hole in the middle.
    gear.setFillRule(Qt::OddEvenFill);
    c.painter.setPen(Qt::NoPen);
    c.painter.setBrush(light);
    c.painter.drawPath(gear);
    return c.done();
}

// Stains: a few spots of different sizes.
QImage stain_icon(int w, int h, bool own_colours)
{
    canvas c(w, h);
    c.painter.setPen(Qt::NoPen);
    const struct
    {
        double x, y, r;
    } spots[] = {{3.5, 3.5, 2.5}, {9.5, 4, 1.5}, {6.5, 9, 3}, {12, 10, 1.2}};
    for (const auto& spot : spots)
    {
        // In own colours the spots of radius 2.5 and 3 turn red and the two small ones grey, which
        // supplies the grey pixel that the hover copy needs.
        c.painter.setBrush(own_colours ? (spot.r > 2 ? QColor(210, 96, 80) : grey) : light);
        c.painter.drawEllipse(QPointF(spot.x, spot.y), spot.r, spot.r);
    }
    return c.done();
}

QImage eraser_icon(int w, int h)
{
    canvas c(w, h);
    // Moving the origin to the middle before rotating makes the eraser turn about its own centre;
    // in the other order it would swing away from it. The rectangles below are therefore centred
    // on 0.
    c.painter.translate(w / 2.0, h / 2.0);
    c.painter.rotate(-35);
    c.pen(light, 1);
    c.painter.setBrush(Qt::NoBrush);
    c.painter.drawRect(QRectF(-6, -3, 12, 6));
    c.painter.setPen(Qt::NoPen);
    c.painter.setBrush(light);
    // Fills 4.5 of the 12 units of length, so one end looks different from the outlined rest.
    c.painter.drawRect(QRectF(-6, -3, 4.5, 6));
    return c.done();
}

QImage copy_icon(int side)
{
    canvas c(side, side);
    c.pen(light, 1);
    c.painter.setBrush(Qt::NoBrush);
    c.painter.drawRect(QRectF(0.5, 0.5, 8, 9));
    c.painter.setBrush(light);
    // Filled and drawn last, so the front sheet hides the corner of the one behind it.
    c.painter.drawRect(QRectF(4.5, 3.5, 8, 9));
    return c.done();
}

QImage paste_icon(int side)
{
    canvas c(side, side);
    c.pen(light, 1);
    c.painter.setBrush(Qt::NoBrush);
    c.painter.drawRect(QRectF(1.5, 2.5, 10, 10));
    c.painter.setBrush(light);
    c.painter.drawRect(QRectF(4.5, 0.5, 4, 3));
    // Shares the lower right corner of the board, (11.5, 12.5), so the sheet appears to lie on it.
    c.painter.drawRect(QRectF(4.5, 6.5, 7, 6));
    return c.done();
}

QImage brush_icon(int side, const QColor& tip)
{
    canvas c(side, side);
    c.painter.translate(side / 2.0, side / 2.0);
    // The brush is drawn upright, handle above and bristles below the origin; the clockwise turn
    // then points the tip to the lower left.
    c.painter.rotate(45);
    c.painter.setPen(Qt::NoPen);
    c.painter.setBrush(grey);
    c.painter.drawRoundedRect(QRectF(-1.2, -6, 2.4, 6.5), 1, 1);
    // The outline stays grey whatever the tip's colour, so the black and the white brush differ
    // only in their filling.
    c.pen(grey, 0.8);
    c.painter.setBrush(tip);
    QPainterPath bristles;
    bristles.moveTo(-2, 0.5);
    bristles.lineTo(2, 0.5);
    bristles.quadTo(2, 4.5, 0, 6);
    bristles.quadTo(-2, 4.5, -2, 0.5);
    c.painter.drawPath(bristles);
    return c.done();
}

// The mask view's marking highlight: a circle half filled, or crossed out.
QImage mask_icon(int side, bool active)
{
    canvas c(side, side);
    const QRectF circle(1.5, 1.5, side - 3, side - 3);
    if (active)
    {
        c.pen(light, 1);
        c.painter.setBrush(Qt::NoBrush);
        c.painter.drawEllipse(circle);
        c.painter.setPen(Qt::NoPen);
        c.painter.setBrush(light);
        // Qt counts these angles in sixteenths of a degree, counter-clockwise from three o'clock:
        // from 90 over another 180 degrees fills the left half.
        c.painter.drawPie(circle, 90 * 16, 180 * 16);
    }
    else
    {
        c.pen(grey, 1);
        c.painter.setBrush(Qt::NoBrush);
        c.painter.drawEllipse(circle);
        c.pen(QColor(210, 96, 80), 1.2);
        c.painter.drawLine(QPointF(2, side - 2), QPointF(side - 2, 2));
    }
    return c.done();
}

QImage pipette_icon(int side)
{
    canvas c(side, side);
    c.pen(light, 1.5);
    c.painter.drawLine(QPointF(1.5, side - 1.5), QPointF(side * 0.62, side * 0.38));
    c.painter.setPen(Qt::NoPen);
    c.painter.setBrush(light);
    c.painter.drawEllipse(QPointF(side - 3, 3), 2.5, 2.5);
    c.pen(light, 1.5);
    // The collar crosses the tube at a right angle: at side 12 it runs from (5.4, 3.6) to (8.4,
    // 6.6), while the tube rises towards the upper right.
    c.painter.drawLine(QPointF(side * 0.45, side * 0.3), QPointF(side * 0.7, side * 0.55));
    return c.done();
}

QImage selection_icon(int side)
{
    canvas c(side, side);
    QPen dashed(light, 1, Qt::DashLine);
    dashed.setDashPattern({2, 1});
    c.painter.setPen(dashed);
    c.painter.drawRect(QRectF(0.5, 0.5, side - 1, side - 1));
    return c.done();
}

QImage letter_icon(int w, int h, const QString& letter)
{
    canvas c(w, h);
    // Qt substitutes another font where this one is not installed, so the glyph's pixels can
    // differ between machines.
    QFont font(QStringLiteral("FreeSans"));
    font.setPixelSize(h + 2);
    font.setBold(true);
    c.painter.setFont(font);
    c.painter.setPen(light);
    // The box reaches beyond the image evenly on opposite sides, so the letter stays centred
    // although the font is taller than the image: 5 x 11 gives a box of 9 x 13 around the same
    // middle.
    c.painter.drawText(QRectF(-2, -1, w + 4, h + 2), Qt::AlignCenter, letter);
    return c.done();
}

// Tick marks on an arc around the knob's centre, from -135 to 135 degrees
// (0 pointing up), lighter towards the end of the range when graded.
void dial_ticks(QPainter& p, QPointF centre, double inner, double outer, int count, bool graded)
{
    for (int i = 0; i < count; ++i)
    {
        // Needs a count of at least 2, as a single tick would divide by zero.
        const double share = double(i) / (count - 1);
        // Taking off 90 moves zero from three o'clock to the top, and as y grows downwards the
        // angle runs clockwise. With 21 ticks, tick 0 points to the lower left and tick 10, at
        // share 0.5, straight up.
        const double angle = (-135 + 270 * share - 90) * M_PI / 180;
        const QPointF direction(std::cos(angle), std::sin(angle));
        const int level = graded ? int(60 + 180 * share) : 120;
        // The last tick is long even if the count does not end on a multiple of five; with 21
        // ticks, number 20 is one anyway.
        const bool major = i % 5 == 0 || i == count - 1;
        p.setPen(QPen(QColor(level, level, level), major ? 1.4 : 0.8, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(centre + direction * (major ? inner - 2 : inner), centre + direction * outer);
    }
}

// The brightness dial's backdrop: a graded scale from black to white.
QImage brightness_backdrop(int width, int height)
{
    canvas c(width, height);
    // The 21 ticks lie 13.5 degrees apart. At radius 28 the scale spans 16 to 72 across, within
    // the width of 77.
    dial_ticks(c.painter, QPointF(44, 29.5), 24, 28, 21, true);
    c.painter.setPen(Qt::NoPen);
    c.painter.setBrush(QColor(0, 0, 0));
    c.painter.drawEllipse(QPointF(12, height - 6), 3, 3);
    c.painter.setBrush(QColor(255, 255, 255));
    c.painter.drawEllipse(QPointF(width - 4, height - 6), 3, 3);
    return c.done();
}

QImage header_band(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    QPainter painter(&image);
    prepare_painter(painter);
    QLinearGradient vertical(0, 0, 0, height);
    vertical.setColorAt(0, QColor(44, 46, 45));
    vertical.setColorAt(0.5, QColor(36, 37, 37));
    vertical.setColorAt(1, QColor(30, 31, 31));
    // The new image has undefined pixels, and unlike the icons it is not cleared first. This fill
    // covers all of it with opaque colours, so it must come before the edge lines.
    painter.fillRect(image.rect(), vertical);
    painter.setPen(QColor(62, 66, 65));
    painter.drawLine(0, 0, width, 0);
    painter.setPen(QColor(20, 20, 20));
    painter.drawLine(0, height - 1, width, height - 1);
    return image;
}

QImage header_logo(int width, int height)
{
    canvas c(width, height);
    // The same painter under a shorter name: pens set through c.pen() apply to what p draws.
    QPainter& p = c.painter;
    // A square at the right end; for 219 x 48 it starts at 169 and is 44 wide, leaving 6 free on
    // the right.
    const QRectF mark(width - height - 2, 2, height - 4, height - 4);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(114, 138, 132));
    p.drawEllipse(mark.center() + QPointF(2, 0), mark.width() * 0.3, mark.width() * 0.3);
    c.pen(QColor(198, 213, 210), 2);
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(mark.adjusted(2, 8, -2, -8), 3, 3);
    p.drawLine(QPointF(mark.left() + 8, mark.bottom() - 5), QPointF(mark.right() - 5, mark.top() + 5));
    QFont font(QStringLiteral("FreeSans"));
    font.setPixelSize(height / 2);
    font.setBold(true);
    p.setFont(font);
    p.setPen(QColor(198, 213, 210));
    // The right-aligned text ends 8 left of the mark, at 161 for a width of 219, so a wider text
    // grows to the left and never into the mark.
    p.drawText(QRectF(0, 0, mark.left() - 8, height), Qt::AlignVCenter | Qt::AlignRight, QStringLiteral("Veltrim"));
    return c.done();
}
}  // namespace

std::vector<art_image> paint_mask_side()
{
    // Sizes belong to the drawing code: functions with fixed coordinates, such as polygon_icon()
    // at 14 or save_folder() at 64 x 26, do not scale when only the number here changes.
    return {
        {"images/head_medium_dark_without_shadow.png", header_band(1200, 66)},
        {"images/logo_head.png", header_logo(219, 48)},
        {"images/icon_mode_0.png", mode_photo(58, 36)},
        {"images/icon_mode_1.png", mode_mask(58, 36)},
        {"images/icon_mode_2.png", mode_background(58, 36)},
        {"images/icon_mode_3.png", mode_composite(58, 36)},
        {"images/icon_mode_4.png", mode_output(58, 36)},
        {"images/icon_save_picture.png", save_picture(64, 26)},
        {"images/icon_save_folder.png", save_folder(64, 26)},
        {"images/icon_trash_big.png", trash_big(26)},
        {"images/Button_combo.png", combo_arrow(24)},
        {"images/icon_external_view.png", external_view_icon(14)},
        {"images/icon_polygon_white.png", polygon_icon(14)},
        {"images/icon_settings.png", settings_icon(14, 13)},
        {"images/icon_stain_on.png", stain_icon(14, 13, true)},
        {"images/icon_stain_off.png", stain_icon(14, 13, false)},
        {"images/icon_brush_eraser.png", eraser_icon(15, 12)},
        {"images/icon_copy.png", copy_icon(13)},
        {"images/icon_paste.png", paste_icon(13)},
        {"images/icon_brush_black.png", brush_icon(12, QColor(0, 0, 0))},
        {"images/icon_brush_white.png", brush_icon(12, QColor(255, 255, 255))},
        {"images/mask_active.png", mask_icon(12, true)},
        {"images/mask_inactive.png", mask_icon(12, false)},
        {"images/pipette.png", pipette_icon(12)},
        {"images/auswahl.png", selection_icon(10)},
        {"images/icon_help.png", letter_icon(7, 11, QStringLiteral("?"))},
        {"images/icon_about.png", letter_icon(5, 11, QStringLiteral("i"))},
        {"gui/poti/background.png", brightness_backdrop(77, 61)},
    };
}
}  // namespace art
