// The picker against a real X server: the test runs itself again under
// xvfb-run on the xcb platform, where the screen grab reads the X root window.
#include "toolkit/widgets/colorpicker.h"

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace
{
const char child_variable[] = "VELTRIM_COLORPICKER_X11_CHILD";

class black_window : public QWidget
{
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::black);
        painter.fillRect(20, 20, 1, 1, Qt::white);
    }
};

void pick_on_the_screen()
{
    black_window window;
    window.setGeometry(100, 100, 40, 40);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.repaint();
    QCoreApplication::processEvents();

    const QPoint dot = window.mapToGlobal(QPoint(20, 20));
    const auto previous = zev::colorpicker::set_cursor_source([dot] { return dot; });
    zev::colorpicker picker(&window);
    QSignalSpy hovering(&picker, &zev::colorpicker::hovering);
    QSignalSpy cancelled(&picker, &zev::colorpicker::cancelled);
    picker.start_pick(4);
    ASSERT_EQ(hovering.size(), 1);
    EXPECT_EQ(hovering.last().at(0).value<QColor>(), QColor(10, 10, 10));
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_EQ(cancelled.size(), 1);
    EXPECT_FALSE(picker.is_picking());
    zev::colorpicker::set_cursor_source(previous);
}

TEST(ColorpickerOnX11, AveragesTheGrabbedScreenSquare)
{
    if (qEnvironmentVariableIsSet(child_variable))
    {
        pick_on_the_screen();
        return;
    }
    const QString xvfb_run = QStandardPaths::findExecutable("xvfb-run");
    if (xvfb_run.isEmpty())
        GTEST_SKIP() << "xvfb-run is not installed";
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.insert(child_variable, "1");
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(xvfb_run, {"-a", "-s", "-screen 0 320x240x24", QCoreApplication::applicationFilePath(),
                           "--gtest_filter=ColorpickerOnX11.AveragesTheGrabbedScreenSquare"});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QByteArray output = child.readAll();
    EXPECT_EQ(child.exitCode(), 0) << output.constData();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.constData();
}
}  // namespace
