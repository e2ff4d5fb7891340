#include <cstring>

#include <QButtonGroup>
#include <QTest>

#include <gtest/gtest.h>

#include "src/pipeline/editing_state.h"
#include "tests/window/panel_fixture.h"
#include "toolkit/widgets/button_dark.h"
#include "toolkit/widgets/checkbox.h"
#include "toolkit/widgets/dial.h"

namespace
{
using Manipulations = PanelTest;

bool same_pixels(vel::photo_image& a, vel::photo_image& b)
{
    if (a.width() != b.width() || a.height() != b.height() || a.bytes_per_pixel() != b.bytes_per_pixel())
        return false;
    const size_t row = size_t(a.width()) * a.bytes_per_pixel();
    for (int y = 0; y < a.height(); ++y)
        if (std::memcmp(a.scan_line(y), b.scan_line(y), row) != 0)
            return false;
    return true;
}

TEST_F(Manipulations, FirstStartDefaults)
{
    EXPECT_TRUE(window->manipulations.cb_rotation_bilinear->isChecked());
    EXPECT_FALSE(window->manipulations.cb_rotation_correction->isChecked());
    EXPECT_FLOAT_EQ(window->manipulations.dial_rotation->accepted_value, 0);
    // The shadow's values have no control; the editing state starts them.
    EXPECT_FALSE(window->editing.edits().artificial_shadow);
    EXPECT_EQ(window->editing.edits().shadow_blur, 150);
    EXPECT_EQ(window->editing.edits().shadow_vertical_offset, 50);
    EXPECT_EQ(window->mask.brush_group->id(window->manipulations.button_rotation_mode), 5);
    EXPECT_EQ(window->mask.brush_group->id(window->manipulations.button_alignment_mode), 6);
}

TEST_F(Manipulations, DialDragEndsInOneApplicationOfTheFinalAngle)
{
    load_photo(40, 30);
    for (int y = 0; y < 30; ++y)
        std::memset(window->pipeline.image_input.scan_line(y), y * 8, 40 * 4);
    window->pipeline.image_input_rotated = window->pipeline.image_input;
    vel::photo_image expected = window->pipeline.image_input.rotated(10, true);
    for (int step = 1; step <= 10; ++step)
        window->manipulations.dial_rotation->set_value(float(step), true);
    EXPECT_FALSE(calls.contains("apply_rotation_dial"));
    EXPECT_FLOAT_EQ(store()->value("dial_rotation").toFloat(), 10.0f);
    ASSERT_TRUE(QTest::qWaitFor([&] { return calls.contains("apply_rotation_dial"); }));
    QTest::qWait(0);
    EXPECT_EQ(calls.count("apply_rotation_dial"), 1);
    EXPECT_EQ(window->pipeline.build_controls().rotation_dial, 10000);
    // The working photo comes to 10 degrees once the subject search runs.
    EXPECT_TRUE(QTest::qWaitFor([&] { return same_pixels(window->pipeline.image_input_rotated, expected); }));
    EXPECT_EQ(calls.count("apply_rotation_dial"), 1);
}

TEST_F(Manipulations, AutoCorrectOffAtDialZeroGivesTheLoadedPhoto)
{
    load_photo(40, 30, 0xff336699u);
    window->pipeline.image_input.scan_line(3)[8] = 17;  // not one colour: a resampling would show
    window->pipeline.image_input_rotated =
        static_cast<const vel::photo_image&>(window->pipeline.image_input.rotated(3, true));
    window->pipeline.auto_rotation = 2.5f;
    window->editing.set_edit(&vel::photo_edits::rotation_correction, true);
    window->editing.set_edit(&vel::photo_edits::rotation_correction, false);
    EXPECT_EQ(window->pipeline.auto_rotation, 0.0f);
    EXPECT_TRUE(same_pixels(window->pipeline.image_input_rotated, window->pipeline.image_input));
}

TEST_F(Manipulations, ModeButtonsUncheckTheOtherTools)
{
    window->mask.button_brush_white->click();
    window->manipulations.button_rotation_mode->click();
    EXPECT_FALSE(window->mask.button_brush_white->isChecked());
    EXPECT_EQ(window->mask.brush_group->checkedId(), 5);
    window->manipulations.button_alignment_mode->click();
    EXPECT_FALSE(window->manipulations.button_rotation_mode->isChecked());
    EXPECT_EQ(window->mask.brush_group->checkedId(), 6);
    window->manipulations.button_alignment_mode->click();
    EXPECT_EQ(window->mask.brush_group->checkedId(), -1);

    // The keys R and T click them.
    QTest::keyClick(window.get(), Qt::Key_R);
    EXPECT_TRUE(window->manipulations.button_rotation_mode->isChecked());
    QTest::keyClick(window.get(), Qt::Key_T);
    EXPECT_TRUE(window->manipulations.button_alignment_mode->isChecked());
    EXPECT_FALSE(window->manipulations.button_rotation_mode->isChecked());
}
// Restored values show in the panel's widgets; a widget set by code alone
// (not by the user's hand) leaves the editing state as it was.
TEST_F(Manipulations, RestoredValuesShowAndAWidgetSetByCodeWritesNothing)
{
    window.reset();
    store()->setValue("dial_rotation", 4.5);
    store()->setValue("cb_rotation_bilinear", false);
    window = make_window();
    vel::manipulations_panel& panel = window->manipulations;
    EXPECT_FLOAT_EQ(panel.dial_rotation->accepted_value, 4.5f);
    EXPECT_EQ(panel.dial_rotation->value(), 4500);
    EXPECT_FALSE(panel.cb_rotation_bilinear->isChecked());
    EXPECT_FALSE(panel.cb_rotation_correction->isChecked());

    panel.dial_rotation->set_value(-20, false);
    panel.dial_rotation->setValue(30000);
    panel.cb_rotation_bilinear->setChecked(true);
    panel.cb_rotation_correction->setChecked(true);
    const vel::photo_edits& now = window->editing.edits();
    EXPECT_FLOAT_EQ(now.rotation, 4.5f);
    EXPECT_FALSE(now.rotation_bilinear);
    EXPECT_FALSE(now.rotation_correction);
    EXPECT_EQ(window->pipeline.build_controls().rotation_dial, 4500);

    // The user's click writes it.
    panel.cb_rotation_bilinear->setChecked(false);
    QTest::mouseClick(panel.cb_rotation_bilinear, Qt::LeftButton);
    EXPECT_TRUE(now.rotation_bilinear);
}

}  // namespace
