/*
 * Runs lists of outside handlers for painting and mouse events, and lays out child widgets by
 * numbers. A mouse event goes through QWidget's own handling first and then through the map for
 * its kind until a handler sets stop. A paint first places the children by the host's current
 * size, then hands one painter to the paint handlers in turn, so what one handler changes on it is
 * still set for the next.
 */
#include "toolkit/widgets/qt_hybrid.h"

#include <algorithm>
#include <iostream>

#include <QMouseEvent>
#include <QPainter>

#include "toolkit/core/console_lines.h"

namespace zev
{
namespace
{
template <typename E>
void walk(const std::multimap<int, qt_hybrid::handler<E>>& handlers, E event)
{
    // A handler must not remove its own entry from the map while it runs: the loop still stands on
    // it.
    for (const auto& entry : handlers)
    {
        const qt_hybrid::handler<E>& current = entry.second;
        bool stop = false;
        // One function runs per entry, with_stop before with_event before plain; an entry with
        // none is passed over.
        if (current.with_stop)
            current.with_stop(event, stop);
        else if (current.with_event)
            current.with_event(event);
        else if (current.plain)
            current.plain();
        if (stop)
            return;
    }
}
}  // namespace

qt_hybrid::qt_hybrid() = default;

void qt_hybrid::mousePressEvent(QMouseEvent* event)
{
    // QWidget's version ignores the event, so it runs first and a handler's accept stays in force.
    QWidget::mousePressEvent(event);
    walk<QMouseEvent*>(press_handlers, event);
}

void qt_hybrid::mouseReleaseEvent(QMouseEvent* event)
{
    QWidget::mouseReleaseEvent(event);
    walk<QMouseEvent*>(release_handlers, event);
}

void qt_hybrid::mouseDoubleClickEvent(QMouseEvent* event)
{
    // QWidget's own handling hands a double click to mousePressEvent first.
    QWidget::mouseDoubleClickEvent(event);
    walk<QMouseEvent*>(double_click_handlers, event);
}

void qt_hybrid::mouseMoveEvent(QMouseEvent* event)
{
    QWidget::mouseMoveEvent(event);
    walk<QMouseEvent*>(move_handlers, event);
}

void qt_hybrid::paintEvent(QPaintEvent* event)
{
    place_children();
    QWidget::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    walk<QPainter&>(paint_handlers, painter);
}

void qt_hybrid::place_children()
{
    const float host_width = static_cast<float>(width());
    const float host_height = static_cast<float>(height());
    std::vector<const child*> printed;
    for (const child& placed : children)
    {
        // The larger of wanted and minimum size, then capped, so the maximum wins. On a host 300
        // wide, width 100 plus 0.5 relative gives 250, and a maximum of 200 makes it 200; with
        // both maximum values at 0 there is no cap.
        int child_width = std::max(static_cast<int>(placed.width + placed.width_relative * host_width),
                                   static_cast<int>(placed.minimum_width + placed.minimum_width_relative * host_width));
        if (placed.maximum_width > 0 || placed.maximum_width_relative > 0)
            child_width = std::min(
                child_width, static_cast<int>(host_width * placed.maximum_width_relative + placed.maximum_width));
        int child_height =
            std::max(static_cast<int>(placed.height + placed.height_relative * host_height),
                     static_cast<int>(placed.minimum_height + placed.minimum_height_relative * host_height));
        if (placed.maximum_height > 0 || placed.maximum_height_relative > 0)
            child_height = std::min(
                child_height, static_cast<int>(host_height * placed.maximum_height_relative + placed.maximum_height));
        // The anchor is added, so centring takes -0.5: host 300, x_relative 0.5 and a child 200
        // wide give 150 - 100 = 50.
        const int x = static_cast<int>(placed.x + placed.x_relative * host_width) +
                      static_cast<int>(child_width * placed.anchor_x);
        const int y = static_cast<int>(placed.y + placed.y_relative * host_height) +
                      static_cast<int>(child_height * placed.anchor_y);
        if (placed.widget != nullptr)
        {
            // setGeometry stays within the limits the last setFixedSize left; the call after it
            // moves those limits and brings the size along.
            placed.widget->setGeometry(x, y, child_width, child_height);
            placed.widget->setFixedSize(child_width, child_height);
        }
        if (placed.debug_id >= 0)
            printed.push_back(&placed);
    }
    int sum = 0;
    for (const child* placed : printed)
    {
        // A running position for the debug lines only: x 5 with width 0 and hint 40, then x 10,
        // prints 5 and 55.
        sum += placed->x;
        const int hint_width = placed->widget != nullptr ? placed->widget->sizeHint().width() : 0;
        if (zev::debug_lines_printed())
            std::cout << "DEB " << sum << ' ' << hint_width << std::endl;
        sum += placed->width + hint_width;
    }
}
}  // namespace zev
