// The toolkit's small icons that no widget family draws itself: the round
// buttons' trash can, the small buttons' symbols (plus, copy, paste, diskette,
// rename, pipette and the four arrows), the external-view mark, the warning
// triangle, the slider knob and the colour cone.
#include <cmath>

#include <QConicalGradient>
#include <QPainterPath>
#include <QPolygonF>
#include <QRadialGradient>

#include "art.h"
#include "art_paint.h"

namespace art
{
namespace
{
// Draws the icons from strokes and simple shapes and returns them with their output paths from
// paint_small_icons. The line symbols use the icon canvas: construct it with a size, draw with its
// painter, return done(). The warning triangle, slider knob and colour cone carry their own
// colours or gradients and paint directly on a transparent image. Many coordinates mix fractions
// of the size with fixed pixel offsets, so a new size needs a look at the result.
const QColor symbol_colour(198, 213, 210);

// An icon of the given size with a painter ready for one-pixel strokes in the
// symbol colour.
struct icon : stroke_canvas
{
    icon(int width, int height) : stroke_canvas(width, height, symbol_colour) {}
};

QImage small_arrow(int width, int height, arrow_direction direction)
{
    return arrow_icon(width, height, direction, symbol_colour, 1);
}

// Uses the same geometry as trash in paint_photo_panels.cpp, in the symbol colour instead of the
// mask colour; a change of shape has to be made in both to keep them alike.
QImage small_trash(int side)
{
    icon result(side, side);
    QPainter& p = result.painter;
    const double s = side;
    p.drawLine(QPointF(1.5, 2.5), QPointF(s - 1.5, 2.5));                      // lid
    p.drawLine(QPointF(s * 0.38, 1), QPointF(s * 0.62, 1));                    // handle
    p.drawRect(QRectF(2.5, 4.5, s - 5, s - 6));                                // can
    p.drawLine(QPointF(s / 2, 6.5), QPointF(s / 2, s - 3.5));                  // ribs
    p.drawLine(QPointF(s * 0.32, 6.5), QPointF(s * 0.32, s - 3.5));
    p.drawLine(QPointF(s * 0.68, 6.5), QPointF(s * 0.68, s - 3.5));
    return result.done();
}

QImage plus(int side)
{
    icon result(side, side);
    result.painter.setPen(QPen(symbol_colour, 2.0));
    // The pen's default square cap adds half its width at each end. At side 11 the arms are drawn
    // from 1 to 10 and so reach 0 and 11, the full icon.
    result.painter.drawLine(QPointF(side / 2.0, 1), QPointF(side / 2.0, side - 1));
    result.painter.drawLine(QPointF(1, side / 2.0), QPointF(side - 1, side / 2.0));
    return result.done();
}

// Two overlapping sheets.
QImage copy(int side)
{
    icon result(side, side);
    result.painter.drawRect(QRectF(0.5, 0.5, side * 0.6, side * 0.7));
    // The opaque fill hides the part of the back sheet that lies under the front one, so the front
    // sheet must be drawn second. The dark fill stays in the picture and is not transparent.
    result.painter.setBrush(QColor(47, 47, 47));
    result.painter.drawRect(QRectF(side * 0.35, side * 0.25, side * 0.6, side * 0.7));
    return result.done();
}

// A clipboard with a sheet.
QImage paste(int side)
{
    icon result(side, side);
    result.painter.drawRect(QRectF(1.5, 1.5, side - 3, side - 2.5));
    result.painter.setBrush(symbol_colour);
    // The filled clip is drawn after the board and covers the middle of its top line: at side 13
    // it spans x 4.29 to 8.71 and y 0.5 to 2.5.
    result.painter.drawRect(QRectF(side * 0.33, 0.5, side * 0.34, 2));
    result.painter.setBrush(Qt::NoBrush);
    result.painter.drawLine(QPointF(4, side * 0.45), QPointF(side - 4, side * 0.45));
    result.painter.drawLine(QPointF(4, side * 0.7), QPointF(side - 4, side * 0.7));
    return result.done();
}

QImage small_diskette(int width, int height)
{
    icon result(width, height);
    QPainterPath body;
    body.moveTo(0.5, 0.5);
    body.lineTo(width - 2.5, 0.5);
    body.lineTo(width - 0.5, 2.5);
    body.lineTo(width - 0.5, height - 0.5);
    body.lineTo(0.5, height - 0.5);
    body.closeSubpath();
    result.painter.drawPath(body);
    result.painter.drawRect(QRectF(3, 0.5, width - 7, 3.5));                  // shutter
    // The two fractions add up to the full height, so the label ends at height - 0.5, on the
    // body's bottom line. At height 12 it runs from 6.6 to 11.5.
    result.painter.drawRect(QRectF(2.5, height * 0.55, width - 5, height * 0.45 - 0.5));  // label
    return result.done();
}

// A text line with a pen across it.
QImage rename(int width, int height)
{
    icon result(width, height);
    result.painter.drawRect(QRectF(0.5, height * 0.35, width - 4, height * 0.4));
    result.painter.setPen(QPen(symbol_colour, 2.0, Qt::SolidLine, Qt::RoundCap));
    // At 14 x 13 the pen runs from (10, 1.5) to (7, 11), past the text field on both sides, which
    // spans y 4.55 to 9.75.
    result.painter.drawLine(QPointF(width - 4, 1.5), QPointF(width - 7, height - 2));
    return result.done();
}

QImage pipette(int side)
{
    icon result(side, side);
    QPainter& p = result.painter;
    p.setPen(QPen(symbol_colour, 1.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(1.5, side - 1.5), QPointF(side * 0.62, side * 0.38));  // tube
    p.setPen(Qt::NoPen);
    p.setBrush(symbol_colour);
    // Tube and bulb lie on the same diagonal. At side 12 the tube ends about 2.04 from the bulb's
    // centre, inside its radius of 2.4, so the two join.
    p.drawEllipse(QPointF(side * 0.74, side * 0.26), side * 0.2, side * 0.2);  // bulb
    return result.done();
}

// A window with an arrow leaving it: the view in a window of its own.
QImage external_view(int side)
{
    icon result(side, side);
    QPainter& p = result.painter;
    p.drawRect(QRectF(0.5, 3.5, side - 4, side - 4));
    // The fractions add up to 1, which keeps the shaft at 45 degrees for any side. The two strokes
    // of the head are 4.5 pixels long whatever the side, and all three lines meet at the tip.
    p.drawLine(QPointF(side * 0.45, side * 0.55), QPointF(side - 1.5, 1.5));
    p.drawLine(QPointF(side - 6, 1.5), QPointF(side - 1.5, 1.5));
    p.drawLine(QPointF(side - 1.5, 1.5), QPointF(side - 1.5, 6));
    return result.done();
}

QImage warning_triangle(int width, int height)
{
    QImage image = transparent_image(width, height);
    QPainter p(&image);
    prepare_painter(p);
    QPolygonF shape;
    // The points stay 1.5 pixels inside the image, so the rounded outline, 0.75 wide on either
    // side of them, is not clipped.
    shape << QPointF(width / 2.0, 1.5) << QPointF(width - 1.5, height - 1.5) << QPointF(1.5, height - 1.5);
    p.setPen(QPen(QColor(120, 90, 0), 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(QColor(240, 196, 40));
    p.drawPolygon(shape);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 32, 0));
    // At height 41 the bar of the exclamation mark runs from about 13.5 to 28.3 and the dot starts
    // at about 31.4, which leaves a gap of some 3 pixels.
    p.drawRoundedRect(QRectF(width / 2.0 - 2, height * 0.33, 4, height * 0.36), 2, 2);
    p.drawEllipse(QPointF(width / 2.0, height * 0.82), 2.2, 2.2);
    return image;
}

// A round knob with a soft top light.
QImage slider_knob(int side)
{
    QImage image = transparent_image(side, side);
    QPainter p(&image);
    prepare_painter(p);
    // The light's centre lies up and left of the knob's, at (16, 14) against (20, 20) for side 40.
    // Beyond the radius of 24 the gradient keeps its last, dark colour.
    QRadialGradient light(side * 0.4, side * 0.35, side * 0.6);
    light.setColorAt(0, QColor(150, 156, 155));
    light.setColorAt(1, QColor(60, 62, 62));
    p.setPen(QPen(QColor(20, 20, 20), 1.5));
    p.setBrush(light);
    p.drawEllipse(QRectF(2, 2, side - 4, side - 4));
    return image;
}

// The colour cone: hues around, white at the tip in the middle, fading to
// dark at the rim of its ellipse.
QImage colour_cone(int width, int height)
{
    QImage image = transparent_image(width, height);
    QPainter p(&image);
    prepare_painter(p);
    const QRectF ellipse(4, 4, width - 8, height - 8);
    QConicalGradient hues(ellipse.center(), 0);
    // Seven stops for six hues: fmod turns the last hue, 1.0, into 0, so the circle ends on the
    // red it began with and shows no seam.
    for (int i = 0; i <= 6; ++i)
        hues.setColorAt(i / 6.0, QColor::fromHsvF(std::fmod(i / 6.0, 1.0), 1.0, 1.0));
    p.setPen(Qt::NoPen);
    p.setBrush(hues);
    p.drawEllipse(ellipse);
    // The radius is half the height, 165 at 440 x 338, while the ellipse is 216 wide from centre
    // to side. The white is gone at the top and bottom rim, and the outer 51 pixels at left and
    // right show the pure hue.
    QRadialGradient white(ellipse.center(), ellipse.height() / 2);
    white.setColorAt(0, QColor(255, 255, 255, 255));
    // The end stop is white with zero alpha, so only the opacity changes and the hues below are
    // not darkened on the way out.
    white.setColorAt(1, QColor(255, 255, 255, 0));
    p.setBrush(white);
    p.drawEllipse(ellipse);
    // The outline comes last with no brush; a brush still set would paint the white layer a second
    // time.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(99, 99, 99), 1.0));
    p.drawEllipse(ellipse);
    return image;
}
}  // namespace

std::vector<art_image> paint_small_icons()
{
    // The folder shared by ten of the entries; it ends in a slash because the file names are
    // appended directly.
    const QString small = QStringLiteral("icons_for_small_Buttons_23x22or27x27/");
    // Sizes are chosen here, not in the drawing functions: arrows swap width and height between
    // vertical and horizontal. The up and down arrows are painted twice with the same arguments,
    // for two different paths.
    return {
        {"gui/icons_round_buttons/trash.png", small_trash(13)},
        {"gui/icon_arrow_up.png", small_arrow(13, 7, arrow_direction::up)},
        {"gui/icon_arrow_down.png", small_arrow(13, 7, arrow_direction::down)},
        {"gui/graphics_view/external_view.png", external_view(14)},
        {"gui/warning_yellow.png", warning_triangle(47, 41)},
        {"gui/fader/slider_knob.png", slider_knob(40)},
        {"gui/color_cone/color_cone.png", colour_cone(440, 338)},
        {small + "plus.png", plus(11)},
        {small + "copy.png", copy(13)},
        {small + "paste.png", paste(13)},
        {small + "diskette.png", small_diskette(13, 12)},
        {small + "rename.png", rename(14, 13)},
        {small + "pipette.png", pipette(12)},
        {small + "pfeil_hoch.png", small_arrow(13, 7, arrow_direction::up)},
        {small + "pfeil_runter.png", small_arrow(13, 7, arrow_direction::down)},
        {small + "pfeil_links.png", small_arrow(7, 13, arrow_direction::left)},
        {small + "pfeil_rechts.png", small_arrow(7, 13, arrow_direction::right)},
    };
}
}  // namespace art
