// The external view: a window of its own (for a second screen, say) showing
// the current image on its own scene, with its own wheel zoom and hand-drag
// scrolling. It paints the main view's background choice behind the items
// and reports every move of the window, so that the window can follow the
// profile of the screen it stands on.
#pragma once

#include <QGraphicsView>
#include <QPointer>

class zev_graphics_view;

class zev_graphics_view_external : public QGraphicsView
{
    Q_OBJECT

public:
    // On scene, or on the main view's scene when scene is null; 800 x 600,
    // fitted once the event loop turns.
    zev_graphics_view_external(zev_graphics_view* main_view, QWidget* parent, QGraphicsScene* scene);
    ~zev_graphics_view_external() override;

    // The scene rectangle becomes the items' bounding rectangle, fitted into
    // the view keeping the aspect ratio; the style sheet follows the first
    // view of the scene (on a scene of its own, this view keeps its own).
    void fit_to_scene();

    // Released with a deferred delete, the view can outlive the main window
    // and its main view for a moment: the pointer then reads null.
    QPointer<zev_graphics_view> main_view;

signals:
    void moved(QWidget* widget);

protected:
    void wheelEvent(QWheelEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
};
