/*
 * Shows a scene in a second view, either the main view's or one passed in, with its own zoom and
 * scrolling. It fits the scene's items shortly after construction and again at every resize, while
 * the wheel zooms freely in between. The main view supplies the background and the way to the
 * window; both are tested for null, and without a window the zoom limit falls back to 0.001.
 */
#include "src/views/zev_graphics_view_external.h"

#include <QButtonGroup>
#include <QGraphicsScene>
#include <QTimer>
#include <QWheelEvent>

#include "src/pipeline/mask_pipeline.h"
#include "src/views/view_background.h"
#include "src/views/view_geometry.h"
#include "src/views/tool_controls.h"
#include "src/views/view_host.h"
#include "src/views/view_zoom_rules.h"
#include "src/views/zev_graphics_view.h"
#include "toolkit/widgets/fader.h"
#include "toolkit/widgets/keyboard_state.h"

zev_graphics_view_external::zev_graphics_view_external(zev_graphics_view* main_view, QWidget* parent,
                                                       QGraphicsScene* scene)
    : QGraphicsView(scene != nullptr ? scene : main_view->scene(), parent), main_view(main_view)
{
    resize(800, 600);
    setFocusPolicy(Qt::WheelFocus);
    setDragMode(QGraphicsView::ScrollHandDrag);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Fits once the event loop runs, after the constructor has returned. Passing this as context
    // drops the call if the view is destroyed first.
    QTimer::singleShot(1, this, [this] { fit_to_scene(); });
}

zev_graphics_view_external::~zev_graphics_view_external() = default;

void zev_graphics_view_external::fit_to_scene()
{
    QGraphicsScene* own_scene = scene();
    if (own_scene == nullptr)
        return;
    const QRectF items = own_scene->itemsBoundingRect();
    // Sets the range of this view alone, leaving other views on the same scene as they are. It
    // precedes the fit so that the scroll range covers the items; 4000 by 3000 items in an 800 by
    // 600 view end at a zoom of about 0.2.
    setSceneRect(items);
    fitInView(items, Qt::KeepAspectRatio);
    // The first view of the scene sets the look; on a scene of its own that
    // is this view, which keeps its own.
    const QList<QGraphicsView*> views = own_scene->views();
    const QGraphicsView* model = views.isEmpty() ? nullptr : views.first();
    // Comparing first avoids setting an identical style sheet, which would restyle the widget at
    // every resize.
    if (model != nullptr && model != this && styleSheet() != model->styleSheet())
        setStyleSheet(model->styleSheet());
}

void zev_graphics_view_external::wheelEvent(QWheelEvent* e)
{
    setFocus(Qt::OtherFocusReason);
    // Alt turns the wheel's vertical turn into a horizontal one on some platforms.
    const QPoint delta = e->angleDelta();
    const float factor = views::wheel_factor_from_settings(delta.y() != 0 ? delta.y() : delta.x());
    vel::view_host* window = (main_view != nullptr ? main_view->window_host() : nullptr);

    // Alt selects the smoothness here, whereas the main view uses Shift. When the nudge returns
    // false the turn zooms as usual.
    if (window != nullptr && views::brush_tool_active(*window) && (zev::keyboard_modifiers() & Qt::AltModifier) &&
        window->tools().nudge_brush_smoothness((factor - 1.0f) * 100.0f))
    {
        viewport()->update();
        e->accept();
        return;
    }

    views::zoom_at(*this, e->position().toPoint(), factor);
    const double minimum =
        window != nullptr ? views::minimum_zoom(*window, window->working_pipeline().editing.background()) : 0.001;
    views::clamp_zoom(*this, minimum);
    e->accept();
}

void zev_graphics_view_external::paintEvent(QPaintEvent* e)
{
    const vel::view_host* window = (main_view != nullptr ? main_view->window_host() : nullptr);
    // The background has to be painted before the base class draws the items, or it would cover
    // them.
    if (main_view != nullptr)
        views::paint_items_background(*this, views::background_brush(*main_view, false), e->rect(),
                                      window != nullptr ? window->photo_item(true) : nullptr);
    QGraphicsView::paintEvent(e);
}

void zev_graphics_view_external::moveEvent(QMoveEvent* e)
{
    QGraphicsView::moveEvent(e);
    emit moved(this);
}

void zev_graphics_view_external::resizeEvent(QResizeEvent* e)
{
    // Refitting replaces any zoom set with the wheel, so a manual zoom lasts only until the next
    // resize.
    fit_to_scene();
    QGraphicsView::resizeEvent(e);
}
