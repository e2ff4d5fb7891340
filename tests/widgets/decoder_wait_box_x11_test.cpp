// The decoder's wait box against a real X server without a window manager:
// when it goes, the window it stood over gets the keyboard back; and it shows
// without a look at the user's data folder, where the desktop's icon themes
// are looked for. The tests run themselves again under xvfb-run on the xcb
// platform.
#include "toolkit/widgets/decoder_wait_box.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include "tests/support/stalled_mount.h"
#include "toolkit/widgets/proxy_style.h"
#include "tests/support/x11_child.h"

namespace
{
const char wait_box_child_variable[] = "VELTRIM_DECODER_WAIT_BOX_X11_CHILD";
const char data_folder_child_variable[] = "VELTRIM_DECODER_WAIT_BOX_DATA_FOLDER_CHILD";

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
        x11_child::run(wait_box_child_variable,
                       QStringLiteral("DecoderWaitBoxOnX11.TheWindowUnderTheBoxHasTheKeyboardAgainWhenTheBoxGoes"),
                       QStringLiteral("640x480"));
    if (!verdict.ran)
        GTEST_SKIP() << "xvfb-run is not installed";
    EXPECT_TRUE(verdict.passed) << verdict.output.constData();
}

// The user's data folder on a share that stopped answering: the box shows at
// once, its window's thread never waiting for the share (a standard icon
// would be looked for in the icon themes under that folder, and the window
// would stand still until the share answered).
void wait_box_beside_a_stalled_data_folder()
{
    test_support::stalled_mount share("share", 1000, 20, test_support::stalling_call::look);
    if (!share.unavailable().empty())
        GTEST_SKIP() << "No stalled share can be made: " << share.unavailable();
    // The program's style, as its start sets it.
    QApplication::setStyle(new zev::proxy_style);
    // The fonts are the window's long before any box: read before the data
    // folder stops answering (their configuration looks there too).
    {
        QLabel text(QStringLiteral("Decoding"));
        text.adjustSize();
    }
    qputenv("XDG_DATA_HOME", (share.folder_path() + QStringLiteral("/share")).toUtf8());
    {
        zev::decoder_wait_box box("slow.tif");
        EXPECT_TRUE(box.takes_input());
        QTest::qWait(100);
    }
    EXPECT_FALSE(share.released_by_safety_net()) << "the window's thread waited for the share";
    EXPECT_EQ(share.stalled_reads(), 0) << "the window's thread looked at the data folder";
    EXPECT_EQ(test_support::threads_waiting_on_a_share(), 0);
}

TEST(DecoderWaitBoxOnX11, TheBoxShowsWithoutALookAtAStalledDataFolder)
{
    if (x11_child::is_child(data_folder_child_variable))
    {
        wait_box_beside_a_stalled_data_folder();
        return;
    }
    const x11_child::verdict verdict = x11_child::run(
        data_folder_child_variable, QStringLiteral("DecoderWaitBoxOnX11.TheBoxShowsWithoutALookAtAStalledDataFolder"),
        QStringLiteral("640x480"));
    if (!verdict.ran)
        GTEST_SKIP() << "xvfb-run is not installed";
    EXPECT_TRUE(verdict.passed) << verdict.output.constData();
}
}  // namespace
