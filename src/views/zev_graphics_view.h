// The main image view: the zoomable view of the main scene in the centre of
// the main window, with the checkerboard behind transparent pixels. Its zoom
// is the m11 element of its transform (1.0 = one photo pixel per screen pixel).
#pragma once

#include <cstdint>
#include <functional>

#include <QGraphicsView>
#include <QImage>

class QGraphicsScene;

class zev_graphics_view : public QGraphicsView
{
    Q_OBJECT

public:
    explicit zev_graphics_view(QGraphicsScene* scene);
    ~zev_graphics_view() override;

    // Rebuilds the checkerboard tile from the grid settings ("settings_grid_size",
    // "settings_grid_color_1", "settings_grid_color_2").
    void update_grid();

    // Called after the zoom changed.
    std::function<void()> zoom_changed;
    // Behind the image: 0 checkerboard, 1 white, 2 black, 3 the background image.
    std::uint8_t background_mode = 0;
    QImage background_texture;
};
