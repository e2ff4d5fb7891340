/*
 * Shows the main view's scene in a second view and steers the main view from there. The scene's
 * coordinates link the two: a pointer position is mapped into the scene to recentre the main view,
 * and the main view's area comes back through the scene as a frame. That frame is computed anew at
 * each paint, so no position is stored.
 */
#include "src/views/zev_graphics_view_navigation.h"

#include <QGraphicsScene>
#include <QMouseEvent>
#include <QPainter>

#include "src/views/view_background.h"
#include "src/views/view_host.h"
#include "src/views/zev_graphics_view.h"

zev_graphics_view_navigation::zev_graphics_view_navigation(zev_graphics_view* main_view, QWidget* parent)
    : QGraphicsView(main_view->scene(), parent), main_view(main_view)
{
    setStyleSheet(QStringLiteral("background-color:rgb(0,0,0);"));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

zev_graphics_view_navigation::~zev_graphics_view_navigation() = default;

void zev_graphics_view_navigation::fit_to_items()
{
    if (scene() != nullptr)
        fitInView(scene()->itemsBoundingRect(), Qt::KeepAspectRatio);
}

void zev_graphics_view_navigation::centre_main_view_at(QPointF position)
{
    main_view->centerOn(mapToScene(position.toPoint()));
}

void zev_graphics_view_navigation::mousePressEvent(QMouseEvent* e)
{
    QGraphicsView::mousePressEvent(e);
    centre_main_view_at(e->localPos());
}

void zev_graphics_view_navigation::mouseMoveEvent(QMouseEvent* e)
{
    QGraphicsView::mouseMoveEvent(e);
    // A move event's button() is always NoButton; the held ones are in buttons().
    if (e->buttons() != Qt::NoButton)
        centre_main_view_at(e->localPos());
}

QRect zev_graphics_view_navigation::visible_area_frame() const
{
    // The main view's area without its frame and scroll bars.
    const QRect shown(QPoint(2, 2), QPoint(main_view->width() - 1 - 8, main_view->height() - 1 - 18));
    // With a main view of 800 x 600 the corners are (2, 2) and (791, 581), both included: 790 x
    // 580 pixels go through the scene.
    const QRectF in_scene = main_view->mapToScene(shown).boundingRect();
    return mapFromScene(in_scene).boundingRect();
}

void zev_graphics_view_navigation::paintEvent(QPaintEvent* e)
{
    const vel::view_host* w = (main_view != nullptr ? main_view->window_host() : nullptr);
    views::paint_items_background(*this, views::background_brush(*main_view, true), e->rect(),
                                  w != nullptr ? w->photo_item(false) : nullptr);
    // The items go over the background just painted, and the frame is drawn last to stay on top.
    QGraphicsView::paintEvent(e);

    const QRect frame = visible_area_frame();
    QPainter painter(viewport());
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(0, 0, 0, 150), 2));
    painter.drawRect(frame);
    painter.setPen(QPen(QColor(255, 255, 255, 150), 2));
    painter.drawRect(frame.adjusted(-2, -2, 2, 2));
}
