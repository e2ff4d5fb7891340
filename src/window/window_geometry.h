// The main window's first size and place on a screen, before a stored
// geometry (if any) replaces them.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace vel
{
struct initial_window_geometry
{
    QSize size;           // asked for; the minimum size may make it larger
    QSize minimum_size;
    bool move = false;    // small screens: the window goes to position
    QPoint position;
};

// For a screen whose available area is available: at most 1280 x 880 and
// 20 x 60 pixels smaller than the area, at least 1130 x 400; on screens at
// most 1129 pixels wide the window goes to (10, 10).
initial_window_geometry initial_geometry_for(const QRect& available);

// Applies it to the window.
void apply_initial_geometry(QWidget& window, const initial_window_geometry& geometry);
}  // namespace vel
