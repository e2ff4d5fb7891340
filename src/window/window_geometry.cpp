/*
 * Works out the main window's first size from the screen's available area and applies it to a
 * widget.
 */
#include "src/window/window_geometry.h"

#include <algorithm>

#include <QWidget>

namespace vel
{
initial_window_geometry initial_geometry_for(const QRect& available)
{
    initial_window_geometry geometry;
    // An area of 1366 x 768 gives 1280 x 708; 1024 x 600 gives 1004 x 540, which the minimum width
    // then raises to 1130.
    geometry.size = QSize(std::min(available.width() - 20, 1280), std::min(available.height() - 60, 880));
    geometry.minimum_size = QSize(1130, 400);
    geometry.move = available.width() <= 1129;
    geometry.position = QPoint(10, 10);
    return geometry;
}

void apply_initial_geometry(QWidget& window, const initial_window_geometry& geometry)
{
    window.resize(geometry.size);
    window.setMinimumSize(geometry.minimum_size);
    if (geometry.move)
        window.move(geometry.position);
}
}  // namespace vel
