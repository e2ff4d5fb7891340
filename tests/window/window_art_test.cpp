// The art the window shows is the build's decoded pixels: neither its
// building nor its first paint decodes any.
#include <QStringList>

#include <gtest/gtest.h>

#include "src/window/main_window.h"
#include "tests/window/window_fixture.h"
#include "toolkit/widgets/art.h"
#include "toolkit/widgets/button_dark.h"

namespace
{
using WindowArt = WindowTest;

// Building the window and painting it decodes no art on the window's
// thread, and every image or icon its widgets ask for, its dark buttons'
// icons among them, is one whose pixels the build decoded.
TEST_F(WindowArt, TheWindowsThreadDecodesNoArtBeforeItsFirstPaint)
{
    const int decoded = zev::art_decoded_by_this_thread();
    const QStringList asked_before = zev::art_asked();
    const auto window = make_window();
    ASSERT_FALSE(window->grab().isNull());
    EXPECT_EQ(zev::art_decoded_by_this_thread(), decoded) << "art decoded on the window's thread";

    int asked = 0;
    for (const QString& path : zev::art_asked())
        if (!asked_before.contains(path))
        {
            ++asked;
            EXPECT_TRUE(zev::art_built_in(path)) << "not built in: " << path.toStdString();
        }
    EXPECT_GT(asked + asked_before.size(), 40) << "the window asks for its art";

    int icons = 0;
    for (const zev::button_dark* button : window->findChildren<zev::button_dark*>())
        for (const QString& path : {button->icon.path, button->checked_icon.path, button->pressed_icon.path})
        {
            if (path.isEmpty())
                continue;
            ++icons;
            EXPECT_TRUE(zev::art_built_in(path)) << "not built in: " << path.toStdString();
            EXPECT_FALSE(zev::art_image(path).isNull()) << path.toStdString();
        }
    EXPECT_GT(icons, 30) << "the window's buttons show their icons";
}
}  // namespace
