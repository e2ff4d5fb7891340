#include "src/views/zev_graphics_view.h"

#include <QGraphicsScene>
#include <QPainter>
#include <QSettings>

zev_graphics_view::zev_graphics_view(QGraphicsScene* scene) : QGraphicsView(scene)
{
    setFocusPolicy(Qt::WheelFocus);
    setMouseTracking(true);
    update_grid();
}

zev_graphics_view::~zev_graphics_view() = default;

void zev_graphics_view::update_grid()
{
    const QSettings settings;
    const QRgb color_1 = settings.value(QStringLiteral("settings_grid_color_1"), 0xFF808080u).toUInt();
    const QRgb color_2 = settings.value(QStringLiteral("settings_grid_color_2"), 0xFFFFFFFFu).toUInt();
    const int size = settings.value(QStringLiteral("settings_grid_size"), 20).toInt();
    if (size <= 0)
    {
        background_texture = QImage();
        return;
    }
    QImage tile(2 * size, 2 * size, QImage::Format_ARGB32);
    tile.fill(color_1);
    QPainter painter(&tile);
    painter.fillRect(size, 0, size, size, QColor::fromRgba(color_2));
    painter.fillRect(0, size, size, size, QColor::fromRgba(color_2));
    painter.end();
    background_texture = tile;
}
