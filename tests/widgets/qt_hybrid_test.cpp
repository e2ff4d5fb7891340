/*
 * Sends paint and mouse events to a host widget and checks which handlers run, in what order, and
 * where a child widget ends up. Handlers are kept under integer keys, and equal keys are allowed.
 * A handler may take nothing, the event, or the event and a stop flag. The events are handled
 * before the sending call returns, so the recorded calls can be read at once.
 */
#include <string>
#include <vector>

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

#include <gtest/gtest.h>

#include "toolkit/widgets/qt_hybrid.h"

namespace
{
using paint_handler = zev::qt_hybrid::handler<QPainter&>;
using mouse_handler = zev::qt_hybrid::handler<QMouseEvent*>;

// sendEvent delivers directly and does not take the event, so it can live on the stack.
void send_mouse(QWidget* target, QEvent::Type type)
{
    QMouseEvent event(type, QPointF(3, 3), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

TEST(HybridHost, PaintHandlersRunByKeyThenInsertionOrder)
{
    zev::qt_hybrid host;
    host.setFixedSize(30, 19);
    std::vector<std::string> order;
    paint_handler first_five;
    first_five.with_event = [&](QPainter&) { order.push_back("first 5"); };
    paint_handler zero;
    zero.plain = [&] { order.push_back("0"); };
    paint_handler second_five;
    second_five.with_event = [&](QPainter& painter) {
        order.push_back("second 5");
        painter.fillRect(QRect(1, 1, 28, 17), QColor(10, 200, 30));
    };
    host.paint_handlers.insert({5, first_five});
    host.paint_handlers.insert({0, zero});
    host.paint_handlers.insert({5, second_five});
    // Grabbing renders the widget without showing it, which runs the paint handlers. Key 0 runs
    // first though it was inserted second, and the two under key 5 keep their insertion order.
    const QImage picture = host.grab().toImage();
    EXPECT_EQ(order, (std::vector<std::string>{"0", "first 5", "second 5"}));
    EXPECT_EQ(QColor(picture.pixel(15, 9)), QColor(10, 200, 30));
}

TEST(HybridHost, AStopEndsTheWalkOfThatEventOnly)
{
    zev::qt_hybrid host;
    std::vector<int> calls;
    mouse_handler stopper;
    stopper.with_stop = [&](QMouseEvent*, bool& stop) {
        calls.push_back(1);
        // True on the first release only: the second finds two calls recorded, leaves stop false,
        // and the later handler runs.
        stop = calls.size() == 1;
    };
    mouse_handler later;
    later.with_event = [&](QMouseEvent* event) {
        calls.push_back(2);
        event->accept();
    };
    host.release_handlers.insert({0, stopper});
    host.release_handlers.insert({1, later});
    send_mouse(&host, QEvent::MouseButtonRelease);
    EXPECT_EQ(calls, (std::vector<int>{1}));
    send_mouse(&host, QEvent::MouseButtonRelease);
    EXPECT_EQ(calls, (std::vector<int>{1, 1, 2}));
}

TEST(HybridHost, ADoubleClickRunsThePressHandlersFirst)
{
    zev::qt_hybrid host;
    std::vector<std::string> order;
    mouse_handler press;
    press.plain = [&] { order.push_back("press"); };
    mouse_handler double_click;
    double_click.plain = [&] { order.push_back("double click"); };
    mouse_handler move;
    move.plain = [&] { order.push_back("move"); };
    host.press_handlers.insert({0, press});
    host.double_click_handlers.insert({0, double_click});
    host.move_handlers.insert({0, move});
    // No press event is sent, so the "press" entry can only come from the double click.
    send_mouse(&host, QEvent::MouseButtonDblClick);
    EXPECT_EQ(order, (std::vector<std::string>{"press", "double click"}));
    send_mouse(&host, QEvent::MouseMove);
    EXPECT_EQ(order.back(), "move");
}

TEST(HybridHost, ChildrenArePlacedByAbsoluteAndRelativeCoordinatesAtEachPaint)
{
    zev::qt_hybrid host;
    host.resize(200, 100);
    auto* inner = new QWidget(&host);
    zev::qt_hybrid::child placement;
    placement.widget = inner;
    placement.x = 10;
    placement.x_relative = 0.5f;
    placement.y = 5;
    placement.width = 20;
    placement.width_relative = 0.1f;
    placement.height_relative = 0.5f;
    placement.maximum_height = 30;
    placement.anchor_x = -0.5f;
    host.children.push_back(placement);
    host.grab();
    // The left edge is 10 + 0.5 * 200 = 110 and the width 20 + 0.1 * 200 = 40. The anchor moves
    // the child by -0.5 * 40 = -20, to 90. Half the host's height would be 50, which the maximum
    // cuts to 30.
    EXPECT_EQ(inner->geometry(), QRect(110 - 20, 5, 40, 30));
}
}  // namespace
