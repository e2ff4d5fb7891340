/*
 * Chooses the brush that lies behind a picture and fills the viewport under a scene's items with
 * it. The brush comes from the main view's painted background kind and its checkerboard texture.
 * The fill is cut to the exposed area and then, where an item of the same scene is given, to the
 * parts that item reports as possibly see-through.
 */
#include "src/views/view_background.h"

#include <QGraphicsScene>
#include <QGraphicsView>
#include <QPainter>
#include <QRegion>

#include "src/views/scene_image.h"
#include "src/views/zev_graphics_view.h"

namespace views
{
QBrush backdrop_brush(vel::background_kind kind, const QBrush& checkerboard)
{
    if (vel::is_image_background(kind) || vel::keeps_transparency(kind))
        return checkerboard;
    return QBrush(QColor::fromRgba(vel::background_row(kind).fill));
}

QBrush background_brush(const zev_graphics_view& main_view, bool texture_for_image_mode)
{
    const vel::background_kind kind = main_view.painted_background;
    if (vel::is_image_background(kind) && !texture_for_image_mode)
        return QBrush(Qt::NoBrush);
    // Without a texture the brush has no style, and paint_items_background then fills nothing for
    // the kinds that show the checkerboard.
    const QBrush texture = main_view.background_texture.isNull() ? QBrush(Qt::NoBrush)
                                                                 : QBrush(main_view.background_texture);
    return backdrop_brush(kind, texture);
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
    // An item of another scene says nothing about what covers this one, so the whole area is
    // filled then.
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
