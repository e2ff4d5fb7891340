// The main image view: the zoomable view of the main scene in the centre of
// the main window, with the checkerboard behind transparent pixels. Its zoom
// is the m11 element of its transform (1.0 = one scene unit per screen pixel).
// It is where the user paints brush strokes, edits mask polygons, drags the
// crop rectangle, turns and aligns the photo and shifts it over a background
// image; it reaches the window through the view_host it is made with and
// edits the pipeline's planes directly.
#pragma once

#include <functional>

#include <QGraphicsView>
#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QString>

#include "src/kinds/background_kind.h"

class QGraphicsScene;

namespace vel
{
class view_host;
}  // namespace vel

class zev_graphics_view : public QGraphicsView
{
    Q_OBJECT

public:
    // host is the window the view shows, read at every event and paint.
    zev_graphics_view(QGraphicsScene* scene, vel::view_host* host);
    ~zev_graphics_view() override;

    // The window the view shows; null once it is gone.
    vel::view_host* window_host() const { return host; }
    // The window is going: the widgets destroyed after it find no window.
    void forget_host() { host = nullptr; }

    // Rebuilds the checkerboard tile from the grid settings ("settings_grid_size",
    // "settings_grid_color_1", "settings_grid_color_2").
    void update_grid();

    // Edges of the crop rectangle held by the current drag.
    bool crop_drag_right = false;
    bool crop_drag_left = false;
    bool crop_drag_top = false;
    bool crop_drag_bottom = false;
    // A brush segment was painted or a vertex dragged in this gesture.
    bool stroke_active = false;
    // Called after the zoom changed.
    std::function<void()> zoom_changed;
    // What the image is put on, as the editing state holds it; the window
    // feeds this copy from the state's signal and the view (and the external
    // view) paint it behind the image.
    vel::background_kind painted_background = vel::background_kind::transparent;
    QImage background_texture;
    // Space is held: drags pan instead of editing.
    bool pan_active = false;
    // View position of the last press and of the end of every move.
    QPoint last_mouse_pos;
    // End and start of the last painted brush segment, photo pixels; (0, 0) is
    // none. They belong to the photo named by stroke_photo_path and
    // stroke_photo_load: on another photo they read as none.
    QPointF stroke_end;
    QPointF stroke_start;
    float stroke_radius = 0;
    float stroke_core_ratio = 0;
    QString stroke_photo_path;
    long long stroke_photo_load = -1;
    // A full-quality image update is owed at the release.
    bool update_pending = false;

    // The last segment's end and start when they belong to the current
    // photo, else (0, 0).
    QPointF current_stroke_end() const;
    QPointF current_stroke_start() const;

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    vel::view_host* host;
    // Painting and its parts (view_overlays.cpp).
    void paint_background(const QRect& exposed);
    void paint_overlays();
    // The mouse handlers' parts (view_brush.cpp, view_tools.cpp).
    bool press_adds_vertex(QMouseEvent* e, vel::view_host& w);
    bool press_paints(QMouseEvent* e, vel::view_host& w);
    bool move_paints(QMouseEvent* e, vel::view_host& w);
    bool move_drags_vertex(QMouseEvent* e, vel::view_host& w);
    void move_changes_smoothness(QMouseEvent* e, vel::view_host& w);
    bool move_rotates(QMouseEvent* e, vel::view_host& w);
    bool move_drags_crop(QMouseEvent* e, vel::view_host& w);
    bool move_shifts_photo(QMouseEvent* e, vel::view_host& w);
    bool move_pans(QMouseEvent* e, vel::view_host& w, bool rotated);
    void press_grabs_crop(QMouseEvent* e, vel::view_host& w);
    void release_aligns(QMouseEvent* e, vel::view_host& w);
    bool crop_editable(vel::view_host& w) const;
    void hover_crop_cursor(vel::view_host& w, QPoint position);
    // Remembers the segment's ends for the current photo.
    void remember_stroke(vel::view_host& w, QPointF start, QPointF end, float radius, float core_ratio);
    // Centres the view on the scene point at the view centre plus offset.
    void centre_on_offset(QPoint offset);
};
