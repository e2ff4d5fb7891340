// A plain widget whose look and mouse behaviour come from outside as ordered
// lists of handlers, one list for painting and one per kind of mouse event;
// it can also place child widgets by absolute and relative coordinates at
// every paint.
#pragma once

#include <functional>
#include <map>
#include <vector>

#include <QWidget>

class QMouseEvent;
class QPainter;

namespace zev
{
class qt_hybrid : public QWidget
{
    Q_OBJECT

public:
    // Normally one of the three is set. Only with_stop can end the walk of
    // its map, by setting stop.
    template <typename E>
    struct handler
    {
        std::function<void()> plain;
        std::function<void(E)> with_event;
        std::function<void(E, bool& stop)> with_stop;
    };

    // Where a child widget goes: absolute plus relative (times the host's
    // size) coordinates and sizes, an anchor (times the child's size), and
    // bounds; children with a debug id of 0 or more are printed after placing.
    struct child
    {
        QWidget* widget = nullptr;
        int x = 0, y = 0;
        float x_relative = 0, y_relative = 0;
        int width = 0, height = 0;
        float width_relative = 0, height_relative = 0;
        float anchor_x = 0, anchor_y = 0;
        int minimum_width = 0, minimum_height = 0;
        float minimum_width_relative = 0, minimum_height_relative = 0;
        int maximum_width = 0, maximum_height = 0;
        float maximum_width_relative = 0, maximum_height_relative = 0;
        int debug_id = -1;
    };

    qt_hybrid();

    // Walked in ascending key order, equal keys in insertion order.
    std::multimap<int, handler<QPainter&>> paint_handlers;
    std::multimap<int, handler<QMouseEvent*>> press_handlers;
    std::multimap<int, handler<QMouseEvent*>> release_handlers;
    std::multimap<int, handler<QMouseEvent*>> double_click_handlers;
    std::multimap<int, handler<QMouseEvent*>> move_handlers;
    std::vector<child> children;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void place_children();
};
}  // namespace zev
