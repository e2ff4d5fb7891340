// The main view's own images: the tile behind transparent pixels that the
// view shows until the grid settings replace it (40 x 40, squares of 20).
#include "art.h"
#include "art_paint.h"

namespace art
{
std::vector<art_image> paint_views()
{
    const int square = 20;
    QImage tile(2 * square, 2 * square, QImage::Format_ARGB32);
    tile.fill(QColor(128, 128, 128));
    QPainter painter(&tile);
    painter.fillRect(square, 0, square, square, QColor(255, 255, 255));
    painter.fillRect(0, square, square, square, QColor(255, 255, 255));
    painter.end();
    return {{QStringLiteral("gui/graphics_view/background.png"), tile}};
}
}  // namespace art
