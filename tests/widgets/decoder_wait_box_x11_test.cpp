// The decoder's wait box against a real X server without a window manager:
// when it goes, the window it stood over gets the keyboard back. The test runs
// itself again under xvfb-run on the xcb platform.
#include "toolkit/widgets/decoder_wait_box.h"

#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include "tests/support/x11_child.h"

namespace
{
const char wait_box_child_variable[] = "VELTRIM_DECODER_WAIT_BOX_X11_CHILD";

void wait_box_over_an_active_window()
{
    QWidget window;
    window.setGeometry(50, 50, 200, 150);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    const unsigned long window_id = window.winId();
    ASSERT_TRUE(QTest::qWaitFor([window_id] { return x11_child::keyboard_focus() == window_id; }, 5000));
    {
        zev::decoder_wait_box box("slow.tif");
        EXPECT_TRUE(box.takes_input());
        // The box is modal and takes the keyboard while it is shown.
        ASSERT_TRUE(QTest::qWaitFor([window_id] { return x11_child::keyboard_focus() != window_id; }, 5000));
    }
    // Nothing else gives the focus back where no window manager runs: keys
    // pressed now would go nowhere.
    EXPECT_TRUE(QTest::qWaitFor([window_id] { return x11_child::keyboard_focus() == window_id; }, 5000))
        << "the keyboard is with X window " << x11_child::keyboard_focus();
}

TEST(DecoderWaitBoxOnX11, TheWindowUnderTheBoxHasTheKeyboardAgainWhenTheBoxGoes)
{
    if (x11_child::is_child(wait_box_child_variable))
    {
        wait_box_over_an_active_window();
        return;
    }
    const x11_child::verdict verdict =
        x11_child::run(wait_box_child_variable, QStringLiteral("DecoderWaitBoxOnX11.*"), QStringLiteral("640x480"));
    if (!verdict.ran)
        GTEST_SKIP() << "xvfb-run is not installed";
    EXPECT_TRUE(verdict.passed) << verdict.output.constData();
}
}  // namespace
