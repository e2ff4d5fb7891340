/*
 * Renders a widget into an image of its size, cleared first because QImage starts uninitialised.
 */
#include "widget_pictures.h"

#include <QWidget>

QImage painted(QWidget& widget)
{
    QImage picture(widget.size(), QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    widget.render(&picture, QPoint(), QRegion(), QWidget::RenderFlags());
    return picture.convertToFormat(QImage::Format_ARGB32);
}
