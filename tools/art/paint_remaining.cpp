// The last pictures the program names: the AI mask emblem, the chroma-key
// swatches, the mask-border and save icons, the turquoise selection mark, a
// check mark, and the pictures that are another family's picture under a
// second name or turned (panel borders, view background, the vertical small
// fader, the long fader without centre mark).
#include <QPainterPath>
#include <QPolygonF>
#include <QTransform>

#include "art.h"
#include "art_paint.h"

namespace art
{
namespace
{
// Paints a handful of small pictures and takes the rest from the lists of paint_panels,
// paint_views and paint_faders, so a change there carries over here. Each drawing function
// declares an image and a painter, passes both to begin, draws, and calls end before returning the
// image. paint_remaining collects the results under their output paths and turns or rescales two
// fader pictures on the way.
const QColor remaining_light(255, 255, 255);

// Fills in both references. The image must be assigned before the painter opens on it, and callers
// declare the image first so that the painter is destroyed before it.
void begin(int width, int height, QPainter& painter, QImage& image)
{
    image = transparent_image(width, height);
    painter.begin(&image);
    prepare_painter(painter);
}

// A subject cut out of its frame: a dark frame, the subject filled.
QImage ai_mask_emblem()
{
    QImage image;
    QPainter painter;
    begin(256, 256, painter, image);
    painter.setPen(QPen(remaining_light, 10));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(12, 12, 232, 232), 28, 28);
    QPainterPath subject;
    subject.moveTo(40, 190);
    subject.cubicTo(60, 120, 110, 100, 150, 110);
    // The first control point continues the direction in which the previous curve arrives, (40,
    // 10) in both cases, so the outline has no kink at (150, 110).
    subject.cubicTo(190, 120, 210, 150, 216, 190);
    subject.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(remaining_light);
    painter.drawPath(subject);
    // The circles reach from y 178 to 214 and so overlap the subject's flat base at 190; in the
    // same colour they merge with it into one silhouette.
    painter.drawEllipse(QPointF(70, 196), 18, 18);
    painter.drawEllipse(QPointF(186, 196), 18, 18);
    painter.end();
    return image;
}

QImage chroma_swatch(QColor colour)
{
    QImage image;
    QPainter painter;
    begin(19, 18, painter, image);
    painter.setPen(QPen(QColor(30, 30, 30), 1));
    painter.setBrush(colour);
    // With its one-pixel pen the outline covers columns 1 to 17 and rows 1 to 16, the same area as
    // the frame of background_type in paint_photo_panels.cpp.
    painter.drawRoundedRect(QRectF(1.5, 1.5, 16, 15), 3, 3);
    painter.end();
    return image;
}

QImage mask_border_icon()
{
    QImage image;
    QPainter painter;
    begin(13, 12, painter, image);
    painter.setPen(QPen(remaining_light, 1));
    painter.drawRect(QRectF(0.5, 0.5, 12, 11));
    painter.setPen(Qt::NoPen);
    painter.setBrush(remaining_light);
    // Centred on (6.5, 6), the middle of the 13 x 12 icon.
    painter.drawEllipse(QRectF(3.5, 3, 6, 6));
    painter.end();
    return image;
}

QImage save_icon()
{
    QImage image;
    QPainter painter;
    begin(13, 12, painter, image);
    QPolygonF disk;
    disk << QPointF(0.5, 0.5) << QPointF(10, 0.5) << QPointF(12.5, 3) << QPointF(12.5, 11.5) << QPointF(0.5, 11.5);
    painter.setPen(QPen(remaining_light, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPolygon(disk);
    painter.setPen(Qt::NoPen);
    painter.setBrush(remaining_light);
    painter.drawRect(QRectF(3, 0.5, 6, 3.5));
    // Ends at 11.5, the centre line of the outline's bottom edge, so the block joins the outline
    // without a gap.
    painter.drawRect(QRectF(2.5, 7, 8, 4.5));
    painter.end();
    return image;
}

QImage turquoise_selection()
{
    QImage image;
    QPainter painter;
    begin(10, 10, painter, image);
    QPen dashed(QColor(64, 224, 208), 1, Qt::DashLine);
    // The pattern counts in pen widths and repeats every 3 pixels. Each side is 9 long and holds
    // three repeats, so the pattern starts afresh at every corner; another size should keep sides
    // a multiple of 3. It must be set before setPen, which copies the pen.
    dashed.setDashPattern({2, 1});
    painter.setPen(dashed);
    painter.drawRect(QRectF(0.5, 0.5, 9, 9));
    painter.end();
    return image;
}

QImage check_mark()
{
    QImage image;
    QPainter painter;
    begin(22, 22, painter, image);
    painter.setPen(QPen(remaining_light, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    QPolygonF tick;
    tick << QPointF(5, 11.5) << QPointF(9.5, 16) << QPointF(17, 6);
    // A polyline stays open; a polygon would join the last point back to the first.
    painter.drawPolyline(tick);
    painter.end();
    return image;
}

// Another family's picture by its path.
QImage picture_of(const std::vector<art_image>& family, const char* path)
{
    // Returns the first picture whose path matches exactly, including case. An unknown path gives
    // a null image and no error, so the paths used below must follow any renaming in the other
    // families.
    for (const art_image& picture : family)
        if (picture.path == QLatin1String(path))
            return picture.image;
    return QImage();
}
}  // namespace

std::vector<art_image> paint_remaining()
{
    const std::vector<art_image> panels = paint_panels();
    const std::vector<art_image> views = paint_views();
    const std::vector<art_image> faders = paint_faders();
    QTransform quarter_turn;
    // With y pointing down, a negative angle turns counter-clockwise. The turned image has width
    // and height swapped.
    quarter_turn.rotate(-90);
    const QImage small = picture_of(faders, "gui/fader/fader_small.png");
    const QImage normal = picture_of(faders, "gui/fader/fader_normal_no_center_mark.png");
    // The turned fader is converted so that its format is ARGB32 whatever the transform returns.
    // The long fader is stretched to exactly 354 x 4840, without regard to the source's
    // proportions.
    return {
        {"images/Icon_ai_mask.png", ai_mask_emblem()},
        {"images/mask_chroma_red.png", chroma_swatch(QColor(220, 40, 40))},
        {"images/mask_chroma_green.png", chroma_swatch(QColor(40, 190, 60))},
        {"images/mask_chroma_blue.png", chroma_swatch(QColor(50, 90, 230))},
        {"images/icon_mask_border.png", mask_border_icon()},
        {"images/icon_save.png", save_icon()},
        {"images/auswahl_tuerkis.png", turquoise_selection()},
        {"images/border.png", picture_of(panels, "gui/panel/border.png")},
        {"images/border_topless.png", picture_of(panels, "gui/panel/border_topless.png")},
        {"gui/checkbox/icon_check.png", check_mark()},
        {"gui/fader/fader_small_vertical.png", small.transformed(quarter_turn).convertToFormat(QImage::Format_ARGB32)},
        {"gui/fader/fader_long_no_center_mark.png",
         normal.scaled(354, 4840, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)},
        {"graphics_view/background.png", picture_of(views, "gui/graphics_view/background.png")},
    };
}
}  // namespace art
