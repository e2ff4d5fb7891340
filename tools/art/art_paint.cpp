/*
 * Creates blank transparent images and draws the frame and arrow shapes on them that painter
 * functions reuse. The frame is made of plain pixel fills without antialiasing, while the arrow
 * and the canvas first pass through prepare_painter for smooth edges.
 */
#include "art_paint.h"

#include <QPolygonF>

namespace art
{
QImage transparent_image(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return image;
}

void prepare_painter(QPainter& painter)
{
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
}

stroke_canvas::stroke_canvas(int width, int height, QColor colour)
    : image(transparent_image(width, height)), painter(&image)
{
    prepare_painter(painter);
    painter.setPen(QPen(colour, 1.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
}

QImage stroke_canvas::done()
{
    // Ending first leaves no painter active on the image that is handed out, so nothing can be
    // drawn on this canvas afterwards.
    painter.end();
    return image;
}

QImage button_frame(QColor fill, bool rounded)
{
    const int size = 9;
    QImage image = transparent_image(size, size);
    // The factor is a percentage of the brightness: 36 becomes about 58, while a fill of 15 takes
    // 250 and becomes about 37, as 160 would hardly show on it.
    const QColor bevel = fill.lighter(fill.value() < 30 ? 250 : 160);
    QPainter painter(&image);
    painter.fillRect(0, 0, size, size, Qt::black);
    painter.fillRect(1, 1, size - 2, size - 2, fill);
    painter.fillRect(1, 1, size - 2, 1, bevel);
    painter.fillRect(1, 1, 1, size - 2, bevel);
    painter.end();
    if (rounded)
        for (int corner : {0, size - 1})
        {
            // Written directly as pixel value 0, since painting a transparent colour over the
            // black outline would blend and change nothing.
            image.setPixel(corner, 0, 0);
            image.setPixel(corner, size - 1, 0);
        }
    return image;
}

QImage arrow_icon(int width, int height, arrow_direction direction, QColor colour, double inset)
{
    QImage image = transparent_image(width, height);
    QPainter painter(&image);
    prepare_painter(painter);
    // As doubles, halves keep their fraction: a width of 11 puts the tip at 5.5.
    const double w = width, h = height, i = inset;
    QPolygonF shape;
    switch (direction)
    {
    case arrow_direction::up: shape << QPointF(i, h - i) << QPointF(w - i, h - i) << QPointF(w / 2, i); break;
    case arrow_direction::down: shape << QPointF(i, i) << QPointF(w - i, i) << QPointF(w / 2, h - i); break;
    case arrow_direction::left: shape << QPointF(w - i, i) << QPointF(w - i, h - i) << QPointF(i, h / 2); break;
    case arrow_direction::right: shape << QPointF(i, i) << QPointF(i, h - i) << QPointF(w - i, h / 2); break;
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawPolygon(shape);
    return image;
}
}  // namespace art
