// The navigator: the main scene fitted into a small view with a frame around
// the part the main view shows. Pressing, or moving with a button held,
// centres the main view on the point under the pointer. It edits nothing.
#pragma once

#include <QGraphicsView>

class zev_graphics_view;

class zev_graphics_view_navigation : public QGraphicsView
{
    Q_OBJECT

public:
    // A view of main_view's scene inside parent (none by default), black, no
    // scroll bars.
    explicit zev_graphics_view_navigation(zev_graphics_view* main_view, QWidget* parent = nullptr);
    ~zev_graphics_view_navigation() override;

    // Fits every item of the scene into the view, keeping the aspect ratio.
    void fit_to_items();

    // The frame's rectangle in this view: the main view's visible area.
    QRect visible_area_frame() const;

    zev_graphics_view* main_view;

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    void centre_main_view_at(QPointF position);
};
