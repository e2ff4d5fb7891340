// The windows' colormap against a real X server: a window drawn in the
// screen's default visual, a modal one over it and one made anew take the
// screen's default colormap once exposed, which a grab of the whole screen
// reads them through; a window with an alpha channel keeps one of its own
// visual. The test runs itself again under xvfb-run on the xcb platform.
#include "toolkit/widgets/screen_colormap.h"

#include <functional>
#include <memory>

#include <QApplication>
#include <QSurfaceFormat>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include "tests/support/x11_child.h"

namespace
{
const char child_variable[] = "VELTRIM_SCREEN_COLORMAP_X11_CHILD";

struct window_case
{
    const char* name;
    std::function<void(QWindow& window, QWindow& under)> prepare;
    bool default_visual;
};

void windows_take_the_screen_colormap()
{
    zev::use_screen_default_colormap(*qApp, nullptr);
    QWindow under;
    under.setSurfaceType(QSurface::RasterSurface);
    under.setGeometry(20, 20, 300, 200);
    under.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&under));

    QSurfaceFormat with_alpha;
    with_alpha.setAlphaBufferSize(8);
    const std::vector<window_case> cases{
        {"a modal window over another", [](QWindow& window, QWindow& over) {
             window.setTransientParent(&over);
             window.setModality(Qt::ApplicationModal);
         }, true},
        {"a window made anew", [](QWindow& window, QWindow&) {
             window.show();
             ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
             window.destroy();
         }, true},
        {"a window with an alpha channel", [&with_alpha](QWindow& window, QWindow&) { window.setFormat(with_alpha); },
         false},
    };
    EXPECT_TRUE(QTest::qWaitFor([&under] { return x11_child::facts_of(under.winId()).default_colormap; }, 5000))
        << "the window under the others";
    for (const window_case& row : cases)
    {
        SCOPED_TRACE(row.name);
        QWindow window;
        window.setSurfaceType(QSurface::RasterSurface);
        window.setGeometry(60, 60, 160, 100);
        row.prepare(window, under);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        const WId id = window.winId();
        ASSERT_TRUE(x11_child::facts_of(id).read);
        if (!row.default_visual && x11_child::facts_of(id).default_visual)
        {
            ADD_FAILURE() << "the server offers no visual with an alpha channel";
            continue;
        }
        ASSERT_EQ(x11_child::facts_of(id).default_visual, row.default_visual);
        if (row.default_visual)
            EXPECT_TRUE(QTest::qWaitFor([id] { return x11_child::facts_of(id).default_colormap; }, 5000));
        else
            // Its colormap is of its own visual, which the default one is not.
            EXPECT_FALSE(x11_child::facts_of(id).default_colormap);
    }
}

TEST(ScreenColormapOnX11, WindowsInTheDefaultVisualTakeTheScreensDefaultColormap)
{
    if (x11_child::is_child(child_variable))
    {
        windows_take_the_screen_colormap();
        return;
    }
    const x11_child::verdict verdict =
        x11_child::run(child_variable, QStringLiteral("ScreenColormapOnX11.*"), QStringLiteral("640x480"));
    if (!verdict.ran)
        GTEST_SKIP() << "xvfb-run is not installed";
    EXPECT_TRUE(verdict.passed) << verdict.output.constData();
}
}  // namespace
