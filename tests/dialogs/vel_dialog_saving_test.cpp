/*
 * Drives the saving dialog through its own widgets and checks what a user would see: visibility,
 * the bar's range, the time text and the cancel flag. The elapsed times come from a clock the
 * dialog calls, which the timed tests replace with a value they move by hand, so the expected
 * texts are exact and no test waits. A timed case runs in a fixed order: start, set the bar, move
 * the clock, then ask for a new time text.
 */
#include "src/dialogs/vel_dialog_saving.h"

#include <QLabel>
#include <QProgressBar>
#include <QTest>

#include <gtest/gtest.h>

#include "toolkit/widgets/button_dark.h"

namespace
{
using namespace std::chrono_literals;

// The dialog with a clock the test moves by hand.
struct clocked_dialog
{
    clocked_dialog()
    {
        // The lambda holds this object's address, so a clocked_dialog has to stay where it was
        // built; a copy's dialog would go on reading the first one's time.
        dialog.clock = [this] { return now; };
    }
    // Declared before the dialog, so it exists before the dialog is built and outlives it.
    std::chrono::steady_clock::time_point now{};
    vel_dialog_saving dialog{nullptr};
};

TEST(SavingDialog, StartsHiddenAndFixed)
{
    vel_dialog_saving dialog(nullptr);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_FALSE(dialog.cancelled);
    EXPECT_EQ(dialog.size(), QSize(285, 130));
    EXPECT_EQ(dialog.windowTitle(), "Saving...");
    EXPECT_EQ(dialog.cancel_button->text(), "Cancel");
}

TEST(SavingDialog, WithAndWithoutProgress)
{
    clocked_dialog run;
    run.dialog.start(false);
    EXPECT_TRUE(run.dialog.isVisible());
    EXPECT_FALSE(run.dialog.cancel_button->isVisible());
    EXPECT_FALSE(run.dialog.time_label->isVisible());
    EXPECT_EQ(run.dialog.progress_bar->minimum(), 0);
    EXPECT_EQ(run.dialog.progress_bar->maximum(), 0);  // busy

    run.dialog.progress_bar->setRange(0, 10);
    run.dialog.start(true);
    EXPECT_TRUE(run.dialog.isVisible());
    EXPECT_TRUE(run.dialog.cancel_button->isVisible());
    EXPECT_TRUE(run.dialog.time_label->isVisible());
    EXPECT_EQ(run.dialog.time_label->text(), "");
}

TEST(SavingDialog, ElapsedAndProjectedSeconds)
{
    const struct
    {
        int value;
        int maximum;
        std::chrono::milliseconds elapsed;
        const char* text;
    } cases[] = {
        {5, 10, 4000ms, "4.0s / ~8.0s"},
        {10, 10, 3200ms, "3.2s / ~3.2s"},
        {1, 4, 3200ms, "3.2s / ~12.8s"},
        {0, 10, 1500ms, "1.5s"},  // no progress yet: nothing to project from
        {0, 0, 2500ms, "2.5s"},   // a busy bar
    };
    for (const auto& row : cases)
    {
        clocked_dialog run;
        run.dialog.start(true);
        run.dialog.progress_bar->setRange(0, row.maximum);
        run.dialog.progress_bar->setValue(row.value);
        // The clock moves after start() has taken its reading. The projection is elapsed * maximum
        // / value: 3.2 s at 1 of 4 gives 12.8 s.
        run.now += row.elapsed;
        run.dialog.update_time_estimate();
        EXPECT_EQ(run.dialog.time_label->text(), row.text) << row.value << "/" << row.maximum;
    }
}

TEST(SavingDialog, ASecondStartRestartsTheStopwatch)
{
    clocked_dialog run;
    run.dialog.start(true);
    run.dialog.progress_bar->setRange(0, 2);
    // These ten seconds belong to the first run. Were they kept, the text below would begin with
    // 11.0s.
    run.now += 10s;
    run.dialog.start(true);
    run.dialog.progress_bar->setValue(1);
    run.now += 1s;
    run.dialog.update_time_estimate();
    EXPECT_TRUE(run.dialog.isVisible());
    EXPECT_EQ(run.dialog.time_label->text(), "1.0s / ~2.0s");
}

TEST(SavingDialog, CancelSetsTheFlagAndHides)
{
    for (bool with_progress : {true, false})
    {
        vel_dialog_saving dialog(nullptr);
        dialog.start(with_progress);
        if (with_progress)
            QTest::mouseClick(dialog.cancel_button, Qt::LeftButton);
        else
            dialog.cancel_button->click();  // hidden while the busy bar runs, but still wired
        EXPECT_TRUE(dialog.cancelled);
        EXPECT_FALSE(dialog.isVisible());
        dialog.start(with_progress);
        EXPECT_TRUE(dialog.cancelled);  // only the saving code clears it
    }
}
}  // namespace
