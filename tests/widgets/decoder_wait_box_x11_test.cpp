// The decoder's wait box against a real X server without a window manager:
// when it goes, the window it stood over gets the keyboard back. The test runs
// itself again under xvfb-run on the xcb platform.
#include "toolkit/widgets/decoder_wait_box.h"

#include <QApplication>
#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <X11/Xlib.h>

namespace
{
const char child_variable[] = "VELTRIM_DECODER_WAIT_BOX_X11_CHILD";

// The X window that has the keyboard focus, as the server says; a key pressed
// now goes there.
unsigned long x_focus()
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return 0;
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    XCloseDisplay(display);
    return focus;
}

void wait_box_over_an_active_window()
{
    QWidget window;
    window.setGeometry(50, 50, 200, 150);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    const unsigned long window_id = window.winId();
    ASSERT_TRUE(QTest::qWaitFor([window_id] { return x_focus() == window_id; }, 5000));
    {
        zev::decoder_wait_box box("slow.tif");
        EXPECT_TRUE(box.takes_input());
        // The box is modal and takes the keyboard while it is shown.
        ASSERT_TRUE(QTest::qWaitFor([window_id] { return x_focus() != window_id; }, 5000));
    }
    // Nothing else gives the focus back where no window manager runs: keys
    // pressed now would go nowhere.
    EXPECT_TRUE(QTest::qWaitFor([window_id] { return x_focus() == window_id; }, 5000))
        << "the keyboard is with X window " << x_focus();
}

TEST(DecoderWaitBoxOnX11, TheWindowUnderTheBoxHasTheKeyboardAgainWhenTheBoxGoes)
{
    if (qEnvironmentVariableIsSet(child_variable))
    {
        wait_box_over_an_active_window();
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
    child.start(xvfb_run, {"-a", "-s", "-screen 0 640x480x24", QCoreApplication::applicationFilePath(),
                           "--gtest_filter=DecoderWaitBoxOnX11.*"});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QByteArray output = child.readAll();
    EXPECT_EQ(child.exitCode(), 0) << output.constData();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.constData();
}
}  // namespace
