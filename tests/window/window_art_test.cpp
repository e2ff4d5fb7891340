// The art the window shows is decoded beside its building (the start
// preloads it), and the widgets take it decoded.
#include <QStringList>
#include <QThreadPool>

#include <gtest/gtest.h>

#include "src/window/main_window.h"
#include "src/window/window_art.h"
#include "tests/window/window_fixture.h"
#include "toolkit/widgets/art.h"
#include "toolkit/widgets/button_dark.h"

namespace
{
using WindowArt = WindowTest;

// Once the preload of the window's art has ended, building the window
// decodes no art on its thread, and every icon its dark buttons show is
// one the preload decodes.
TEST_F(WindowArt, TheWindowsThreadDecodesNoArtOnceThePreloadEnded)
{
    zev::preload_art(vel::window_art());
    QThreadPool::globalInstance()->waitForDone();
    const int decoded = zev::art_decoded_by_this_thread();
    const auto window = make_window();
    EXPECT_EQ(zev::art_decoded_by_this_thread(), decoded) << "art decoded on the window's thread";

    const QStringList preloaded = vel::window_art();
    int icons = 0;
    for (const zev::button_dark* button : window->findChildren<zev::button_dark*>())
        for (const QString& path : {button->icon.path, button->checked_icon.path, button->pressed_icon.path})
        {
            if (path.isEmpty())
                continue;
            ++icons;
            EXPECT_TRUE(preloaded.contains(path)) << "not preloaded: " << path.toStdString();
            EXPECT_FALSE(zev::art_image(path).isNull()) << path.toStdString();
        }
    EXPECT_GT(icons, 30) << "the window's buttons show their icons";
}

using WindowArtList = WindowTest;

// The list holds what the window's building asks for, in the order it asks:
// its worker then has each image decoded before the window needs it, rather
// than the window's thread overtaking it, and it decodes none of the large
// images (the backdrops, the faders' film strips: megabytes each, beside
// the window's building on the way to its first paint) that the window
// does not ask for. (A theme's delete button asks for its icon only when
// there are themes.)
TEST_F(WindowArtList, HoldsWhatTheWindowAsksForInTheOrderItAsks)
{
    const QStringList asked_before = zev::art_asked();
    const auto window = make_window();
    QStringList asked;
    for (const QString& path : zev::art_asked())
        if (!asked_before.contains(path) && vel::window_art().contains(path))
            asked << path;
    QStringList listed;
    for (const QString& path : vel::window_art())
        if (asked.contains(path))
            listed << path;
    EXPECT_EQ(asked.join(QLatin1Char('\n')).toStdString(), listed.join(QLatin1Char('\n')).toStdString());
    for (const QString& path : vel::window_art())
        if (path.startsWith(QLatin1String(":/gui/")))
            EXPECT_TRUE(asked.contains(path) || asked_before.contains(path))
                << "decoded, never shown: " << path.toStdString();
}
}  // namespace
