// The window as it is first shown: the side column's folds take their
// heights at their polish, and the window is the same, pixel for pixel and
// fold for fold, as when each took them as its content was installed.
#include <vector>

#include <QImage>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include "src/window/main_window.h"
#include "tests/window/window_fixture.h"
#include "toolkit/widgets/widget_fold.h"

namespace
{
using WindowLooks = WindowTest;

struct shown_window
{
    QImage pixels;
    // Each fold's place in the window, its heights and its area's.
    std::vector<QRect> folds;
    std::vector<int> heights;
};

// The stored state and the remembered files can hide a section's widgets
// once the window is built (an image background hides the plain
// background's choices): the sections keep the heights they had as built.
void hide_radio_buttons(MainWindow& window)
{
    for (zev::widget_fold* fold : window.findChildren<zev::widget_fold*>())
        for (QRadioButton* button : fold->area.findChildren<QRadioButton*>())
            button->hide();
}

TEST_F(WindowLooks, FoldsTakingTheirHeightsAtTheirPolishLeaveTheWindowAsItWas)
{
    for (const bool hidden_after_building : {false, true})
    {
        SCOPED_TRACE(hidden_after_building ? "radio buttons hidden after the building" : "as built");
        const auto show = [this, hidden_after_building](bool heights_at_once) {
            zev::widget_fold::heights_at_once = heights_at_once;
            const auto window = make_window();
            zev::widget_fold::heights_at_once = false;
            if (hidden_after_building)
                hide_radio_buttons(*window);
            shown_window shown;
            window->show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
            // What the building leaves to timers (the plain controls) is done.
            QTest::qWait(200);
            shown.pixels = window->grab().toImage();
            for (const zev::widget_fold* fold : window->findChildren<zev::widget_fold*>())
            {
                shown.folds.emplace_back(fold->mapTo(window.get(), QPoint()), fold->size());
                shown.heights.insert(shown.heights.end(), {fold->minimumHeight(), fold->maximumHeight(),
                                                           fold->area.maximumHeight(), fold->area.height()});
            }
            return shown;
        };
        const shown_window reference = show(true);
        const shown_window lazy = show(false);

        ASSERT_EQ(lazy.folds.size(), 7u);
        EXPECT_EQ(lazy.folds, reference.folds);
        EXPECT_EQ(lazy.heights, reference.heights);
        ASSERT_EQ(lazy.pixels.size(), reference.pixels.size());
        int differing = 0;
        for (int y = 0; y < lazy.pixels.height(); ++y)
            for (int x = 0; x < lazy.pixels.width(); ++x)
                differing += lazy.pixels.pixel(x, y) != reference.pixels.pixel(x, y) ? 1 : 0;
        EXPECT_EQ(differing, 0) << "pixels differ in a " << lazy.pixels.width() << " x " << lazy.pixels.height()
                                << " window";
    }
}
}  // namespace
