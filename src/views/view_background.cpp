#include "src/views/view_background.h"

#include <QGraphicsScene>
#include <QGraphicsView>
#include <QPainter>
#include <QRegion>

#include "src/views/scene_image.h"
#include "src/views/zev_graphics_view.h"

namespace views
{
QBrush background_brush(const zev_graphics_view& main_view, bool texture_for_image_mode)
{
    switch (main_view.background_mode)
    {
    case 1:
        return QBrush(Qt::white);
    case 2:
        return QBrush(Qt::black);
    case 3:
        if (!texture_for_image_mode)
            return QBrush(Qt::NoBrush);
        break;
    default:
        break;
    }
    if (main_view.background_texture.isNull())
        return QBrush(Qt::NoBrush);
    return QBrush(main_view.background_texture);
}

void paint_items_background(QGraphicsView& view, const QBrush& brush, const QRect& exposed,
                            const scene_image* item)
{
    if (view.scene() == nullptr || view.sceneRect().width() < 2 || brush.style() == Qt::NoBrush)
        return;
    QRect area = view.mapFromScene(view.scene()->itemsBoundingRect()).boundingRect();
    area.setRight(area.right() - 2);
    area.setBottom(area.bottom() - 2);
    area &= exposed;
    if (area.isEmpty())
        return;
    // Under the opaque parts of the image the fill would only be painted
    // over. Each part grows by 2 pixels: a view pixel near its edge may show
    // an image pixel from beyond it.
    QRegion fill(area);
    if (item != nullptr && item->scene() == view.scene())
    {
        fill = QRegion();
        for (const QRectF& part : item->translucent_parts(view.mapToScene(area).boundingRect()))
            fill += view.mapFromScene(part).boundingRect().adjusted(-2, -2, 2, 2);
        fill &= area;
        if (fill.isEmpty())
            return;
    }
    QPainter painter(view.viewport());
    painter.setClipRegion(fill);
    painter.setPen(Qt::NoPen);
    painter.setBrush(brush);
    painter.drawRect(area);
}
}  // namespace views
