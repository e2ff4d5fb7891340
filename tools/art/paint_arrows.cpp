// The small triangles: the fold-out section's open and closed marks, the
// alternative fold arrows up and down, and the combo box's drop-down arrow.
#include <QPolygonF>

#include "art.h"
#include "art_paint.h"

namespace art
{
namespace
{
enum class pointing
{
    up,
    down,
    right
};

// A filled triangle inside a width x height image, leaving a margin free.
QImage triangle(int width, int height, double margin, pointing direction, QColor colour)
{
    QImage image = transparent_image(width, height);
    const double left = margin, top = margin, right = width - margin, bottom = height - margin;
    const double centre_x = width / 2.0, centre_y = height / 2.0;
    QPolygonF shape;
    switch (direction)
    {
    case pointing::up: shape << QPointF(left, bottom) << QPointF(right, bottom) << QPointF(centre_x, top); break;
    case pointing::down: shape << QPointF(left, top) << QPointF(right, top) << QPointF(centre_x, bottom); break;
    case pointing::right: shape << QPointF(left, top) << QPointF(left, bottom) << QPointF(right, centre_y); break;
    }
    QPainter painter(&image);
    prepare_painter(painter);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawPolygon(shape);
    return image;
}
}  // namespace

std::vector<art_image> paint_arrows()
{
    const QColor fold_colour(150, 150, 150);
    const QColor text_colour(198, 213, 210);
    return {
        {"gui/fold_open.png", triangle(16, 16, 3.5, pointing::down, fold_colour)},
        {"gui/fold_closed.png", triangle(16, 16, 3.5, pointing::right, fold_colour)},
        {"gui/checkbox/icon_arrow_up_2.png", triangle(14, 14, 3.0, pointing::up, fold_colour)},
        {"gui/checkbox/icon_arrow_down_2.png", triangle(14, 14, 3.0, pointing::down, fold_colour)},
        {"gui/combobox/arrow.png", triangle(11, 7, 0.5, pointing::down, text_colour)},
    };
}
}  // namespace art
