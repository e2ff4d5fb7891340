// The picker against a real X server: the test runs itself again under
// xvfb-run on the xcb platform, where the screen grab reads the X root window.
#include "toolkit/widgets/colorpicker.h"

#include <QCoreApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include "log_capture.h"
#include "tests/support/x11_child.h"

namespace
{
const char picker_child_variable[] = "VELTRIM_COLORPICKER_X11_CHILD";

// Paints itself black with one white pixel at (20, 20), the spot the test puts the pointer on, and
// counts the keys that get past the picker.
class black_window : public QWidget
{
public:
    int keys = 0;

protected:
    void keyPressEvent(QKeyEvent*) override { ++keys; }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::black);
        painter.fillRect(20, 20, 1, 1, Qt::white);
    }
};

// Runs only in the child process. The first pick is ended with Escape and the second with Return,
// on the same picker, so the cancelled and picked counts carry over from one to the other.
void pick_on_the_screen()
{
    black_window window;
    window.setGeometry(100, 100, 40, 40);
    window.show();
    // The grab reads what the X server shows, so the window has to be exposed and painted and
    // pending events handled before the pick starts.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.repaint();
    QCoreApplication::processEvents();

    const QPoint dot = window.mapToGlobal(QPoint(20, 20));
    // The picker gets a fixed position here instead of the real pointer; the former source is put
    // back at the end.
    const auto previous = zev::colorpicker::set_cursor_source([dot] { return dot; });
    zev::colorpicker picker(&window);
    QSignalSpy hovering(&picker, &zev::colorpicker::hovering);
    QSignalSpy picked(&picker, &zev::colorpicker::picked);
    QSignalSpy cancelled(&picker, &zev::colorpicker::cancelled);
    {
        log_capture log;
        picker.start_pick(4);
        EXPECT_TRUE(log.contains(
            "void zev::colorpicker_details::start_pick(int): Pick size 4 is even. Increasing to 5 to make it odd."))
            << qPrintable(log.lines.join('\n'));
    }
    ASSERT_EQ(hovering.size(), 1);
    // 24 black pixels and one white of the 5 x 5 square: 255 / 25 truncated.
    EXPECT_EQ(hovering.last().at(0).value<QColor>(), QColor(10, 10, 10));
    QTest::keyClick(&window, Qt::Key_A);
    QTest::keyClick(&window, Qt::Key_Space);
    EXPECT_EQ(window.keys, 0) << "keys other than Escape, Return and Enter are swallowed";
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_EQ(cancelled.size(), 1);
    EXPECT_EQ(picked.size(), 0);
    EXPECT_FALSE(picker.is_picking());

    // Return delivers the colour while the pick still runs.
    bool picking_inside = false;
    QObject::connect(&picker, &zev::colorpicker::picked, [&] { picking_inside = picker.is_picking(); });
    picker.start_pick(1);
    QTest::keyClick(&window, Qt::Key_Return);
    ASSERT_EQ(picked.size(), 1);
    EXPECT_EQ(picked.last().at(0).value<QColor>(), QColor(255, 255, 255));
    EXPECT_TRUE(picking_inside);
    EXPECT_FALSE(picker.is_picking());
    zev::colorpicker::set_cursor_source(previous);
}

TEST(ColorpickerOnX11, AveragesTheGrabbedScreenSquare)
{
    // The parent starts this same test again with the variable set, and the child takes this
    // branch; without it the child would start another child.
    if (x11_child::is_child(picker_child_variable))
    {
        pick_on_the_screen();
        return;
    }
    // The name passed on has to match the suite and test name above, so both change together. The
    // screen of 320x240 holds the window, which ends at (140, 140).
    const x11_child::verdict verdict =
        x11_child::run(picker_child_variable, QStringLiteral("ColorpickerOnX11.AveragesTheGrabbedScreenSquare"),
                       QStringLiteral("320x240"));
    if (!verdict.ran)
        GTEST_SKIP() << "xvfb-run is not installed";
    EXPECT_TRUE(verdict.passed) << verdict.output.constData();
}
}  // namespace
