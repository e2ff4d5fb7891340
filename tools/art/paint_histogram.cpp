// The histogram widget's art: the grid picture behind the curve (363 x 80,
// opaque) and the 15 x 15 ball of its knots and midrange handle.
#include <QRadialGradient>

#include "art.h"
#include "art_paint.h"

namespace art
{
namespace
{
QImage histogram_grid()
{
    const int width = 363, height = 80;
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
    {
        // A soft vertical shade from dark grey at the top to a little lighter below.
        const int shade = 16 + (y * 24) / (height - 1);
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb(shade, shade, shade));
    }
    const QRgb line = qRgb(72, 72, 72);
    for (int x = 41; x < width - 1; x += 40)
        for (int y = 0; y < height; ++y)
            image.setPixel(x, y, line);
    for (int y = 0; y < height; ++y)
        image.setPixel(width - 1, y, line);
    for (int x = 0; x < width; ++x)
        image.setPixel(x, height - 1, line);
    return image;
}

QImage ball()
{
    const int side = 15;
    QImage image = transparent_image(side, side);
    QPainter painter(&image);
    prepare_painter(painter);
    QRadialGradient shade(QPointF(6.0, 5.5), 8.0);
    shade.setColorAt(0.0, QColor(190, 200, 197));
    shade.setColorAt(0.45, QColor(163, 174, 171));
    shade.setColorAt(1.0, QColor(96, 104, 102));
    painter.setPen(QPen(QColor(40, 40, 40), 1.0));
    painter.setBrush(shade);
    painter.drawEllipse(QRectF(0.5, 0.5, side - 1, side - 1));
    return image;
}
}  // namespace

std::vector<art_image> paint_histogram()
{
    return {
        {"gui/background_histogram_b_w.png", histogram_grid()},
        {"gui/ball.png", ball()},
    };
}
}  // namespace art
