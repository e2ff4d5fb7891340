// Work held back until a widget first painted runs once, after that paint
// and after what the paint itself left for the event loop (the first-paint
// mark is written that way).
#include <algorithm>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QMetaObject>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include "src/window/after_first_paint.h"

namespace
{
class queueing_widget : public QWidget
{
public:
    std::vector<std::string>* order = nullptr;

protected:
    void paintEvent(QPaintEvent*) override
    {
        std::vector<std::string>* seen = order;
        seen->push_back("paint");
        QMetaObject::invokeMethod(
            qApp, [seen] { seen->push_back("queued by the paint"); }, Qt::QueuedConnection);
    }
};

TEST(AfterFirstPaint, RunsOnceAfterThePaintAndWhatThePaintQueued)
{
    std::vector<std::string> order;
    queueing_widget widget;
    widget.order = &order;
    widget.resize(120, 80);
    new vel::after_first_paint(&widget, [&order] { order.push_back("held back"); });
    QCoreApplication::processEvents();
    EXPECT_TRUE(order.empty()) << "nothing before the widget is shown";

    widget.show();
    ASSERT_TRUE(QTest::qWaitFor([&order] { return order.size() >= 3; }, 20000));
    widget.repaint();
    QTest::qWait(20);
    const std::vector<std::string> expected{"paint", "queued by the paint", "held back"};
    ASSERT_GE(order.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(order.begin(), order.begin() + 3), expected);
    EXPECT_EQ(std::count(order.begin(), order.end(), "held back"), 1);
}
}  // namespace
