#include "art_paint.h"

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

QImage button_frame(QColor fill, bool rounded)
{
    const int size = 9;
    QImage image = transparent_image(size, size);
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
            image.setPixel(corner, 0, 0);
            image.setPixel(corner, size - 1, 0);
        }
    return image;
}
}  // namespace art
