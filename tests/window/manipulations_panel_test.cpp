/*
 * Checks that the rotation and alignment controls, the editing state and the pipeline keep to the
 * same values. A change made by the user goes from the widget into the edits at once, while the
 * turned photo follows later in a single step. The edits hold the angle in degrees; the dial's
 * integer value and the pipeline's controls hold it in thousandths of a degree, so 4.5 appears
 * there as 4500. Values set by code are expected to stop at the widget.
 */
#include <cstring>

#include <QButtonGroup>
#include <QTest>

#include <gtest/gtest.h>

#include "src/pipeline/editing_state.h"
#include "tests/support/panel_widgets.h"
#include "tests/window/panel_fixture.h"
#include "toolkit/widgets/button_dark.h"
#include "toolkit/widgets/checkbox.h"
#include "toolkit/widgets/dial.h"
#include "tests/support/window_rooms.h"

namespace
{
using Manipulations = PanelTest;

// Compares line by line and just the bytes that belong to pixels, so padding at the end of a line
// cannot make equal photos differ. The match is exact, without a tolerance for resampling.
bool same_pixels(vel::photo_image& a, vel::photo_image& b)
{
    if (a.width() != b.width() || a.height() != b.height() || a.bytes_per_pixel() != b.bytes_per_pixel())
        return false;
    // Widened before the multiplication, so the byte count is not computed in int.
    const size_t row = size_t(a.width()) * a.bytes_per_pixel();
    for (int y = 0; y < a.height(); ++y)
        if (std::memcmp(a.scan_line(y), b.scan_line(y), row) != 0)
            return false;
    return true;
}

TEST_F(Manipulations, FirstStartDefaults)
{
    EXPECT_TRUE(vel::rooms(*window).editing.edits().rotation_bilinear);
    EXPECT_FALSE(vel::rooms(*window).editing.edits().rotation_correction);
    EXPECT_FLOAT_EQ(widgets_of(vel::rooms(*window).manipulations).dial_rotation().accepted_value, 0);
    // The shadow's values have no control; the editing state starts them.
    EXPECT_FALSE(vel::rooms(*window).editing.edits().artificial_shadow);
    EXPECT_EQ(vel::rooms(*window).editing.edits().shadow_blur, 150);
    EXPECT_EQ(vel::rooms(*window).editing.edits().shadow_vertical_offset, 50);
    // The mode buttons join the mask panel's tools.
    const auto& tools = widgets_of(vel::rooms(*window).mask).brush_group();
    // The ids are the modes' places in the group they share with the mask tools, which is why
    // choosing a mode can uncheck a brush.
    EXPECT_EQ(tools.id(&widgets_of(vel::rooms(*window).manipulations).button_rotation_mode()), 5);
    EXPECT_EQ(tools.id(&widgets_of(vel::rooms(*window).manipulations).button_alignment_mode()), 6);
}

TEST_F(Manipulations, DialDragEndsInOneApplicationOfTheFinalAngle)
{
    load_photo(40, 30);
    // Gives each line its own grey, the last being 29 * 8 = 232, which still fits a byte. In a
    // photo of one colour a wrong angle would be harder to see.
    for (int y = 0; y < 30; ++y)
        std::memset(vel::rooms(*window).pipeline.image_input.scan_line(y), y * 8, 40 * 4);
    // The working photo starts as the unturned one, in step with the dial at 0.
    vel::rooms(*window).pipeline.image_input_rotated = vel::rooms(*window).pipeline.image_input;
    // One turn by 10 degrees from the loaded photo. Turning the result of each step again would
    // resample it ten times and give other pixels.
    vel::photo_image expected = vel::rooms(*window).pipeline.image_input.rotated(10, true);
    // Each angle typed into the dial's field and committed with Return, as
    // a drag reports one after another.
    auto& field = widgets_of(vel::rooms(*window).manipulations).dial_rotation_text();
    for (int step = 1; step <= 10; ++step)
    {
        field.setFocus();
        // Selected, so the typed digits replace the old number instead of joining it.
        field.selectAll();
        QTest::keyClicks(&field, QString::number(step));
        QTest::keyClick(&field, Qt::Key_Return);
    }
    EXPECT_FLOAT_EQ(vel::rooms(*window).editing.edits().rotation, 10.0f);
    // The angle is in the edits and in the store already, but the photo is not turned yet: the
    // application waits until the steps have stopped coming.
    EXPECT_FALSE(calls.contains("apply_rotation_dial"));
    EXPECT_FLOAT_EQ(store()->value("dial_rotation").toFloat(), 10.0f);
    ASSERT_TRUE(QTest::qWaitFor([&] { return calls.contains("apply_rotation_dial"); }));
    // Lets events that are already waiting run, so a second application would be counted.
    QTest::qWait(0);
    EXPECT_EQ(calls.count("apply_rotation_dial"), 1);
    EXPECT_EQ(vel::rooms(*window).pipeline.build_controls().rotation_dial, 10000);
    // The working photo comes to 10 degrees once the subject search runs.
    EXPECT_TRUE(QTest::qWaitFor([&] { return same_pixels(vel::rooms(*window).pipeline.image_input_rotated, expected); }));
    // Counted again, because the turned photo arrives later and must not have brought another
    // application with it.
    EXPECT_EQ(calls.count("apply_rotation_dial"), 1);
}

TEST_F(Manipulations, AutoCorrectOffAtDialZeroGivesTheLoadedPhoto)
{
    load_photo(40, 30, 0xff336699u);
    vel::rooms(*window).pipeline.image_input.scan_line(3)[8] = 17;  // not one colour: a resampling would show
    // The working photo starts at 3 degrees, so it differs from the loaded one and the final
    // comparison cannot pass by chance.
    vel::rooms(*window).pipeline.image_input_rotated =
        static_cast<const vel::photo_image&>(vel::rooms(*window).pipeline.image_input.rotated(3, true));
    vel::rooms(*window).pipeline.auto_rotation = 2.5f;
    // Switched on first, since switching it off must be a real change. With the correction gone
    // and the dial at 0 the total angle is zero, and the loaded photo is taken as it is instead of
    // being resampled.
    vel::rooms(*window).editing.set_edit(&vel::photo_edits::rotation_correction, true);
    vel::rooms(*window).editing.set_edit(&vel::photo_edits::rotation_correction, false);
    EXPECT_EQ(vel::rooms(*window).pipeline.auto_rotation, 0.0f);
    EXPECT_TRUE(same_pixels(vel::rooms(*window).pipeline.image_input_rotated, vel::rooms(*window).pipeline.image_input));
}

TEST_F(Manipulations, ModeButtonsUncheckTheOtherTools)
{
    auto& rotation_mode = widgets_of(vel::rooms(*window).manipulations).button_rotation_mode();
    auto& alignment_mode = widgets_of(vel::rooms(*window).manipulations).button_alignment_mode();
    widgets_of(vel::rooms(*window).mask).button_brush_white().click();
    rotation_mode.click();
    EXPECT_FALSE(widgets_of(vel::rooms(*window).mask).button_brush_white().isChecked());
    EXPECT_EQ(vel::rooms(*window).editing.mask_tool(), vel::mask_tool::rotation);
    EXPECT_TRUE(rotation_mode.isChecked());
    alignment_mode.click();
    EXPECT_FALSE(rotation_mode.isChecked());
    EXPECT_EQ(vel::rooms(*window).editing.mask_tool(), vel::mask_tool::alignment);
    EXPECT_TRUE(alignment_mode.isChecked());
    // A second click on the active mode leaves it and ends with no tool. A plain exclusive
    // QButtonGroup would keep the button checked.
    alignment_mode.click();
    EXPECT_EQ(vel::rooms(*window).editing.mask_tool(), vel::mask_tool::none);
    EXPECT_FALSE(alignment_mode.isChecked());

    // The keys R and T click them.
    QTest::keyClick(window.get(), Qt::Key_R);
    EXPECT_TRUE(rotation_mode.isChecked());
    QTest::keyClick(window.get(), Qt::Key_T);
    EXPECT_TRUE(alignment_mode.isChecked());
    EXPECT_FALSE(rotation_mode.isChecked());
}
// The views turn the photo by the angle the image update and the side file's
// record take: in thousandths, rounded the one way.
TEST_F(Manipulations, TheViewsAngleIsTheImageUpdatesAngle)
{
    // Angles where cutting off and rounding to the nearest disagree: 0.0019 is 1.9 thousandths, so
    // 1 or 2, and 12.3456 is 12345 or 12346. The negative ones also tell rounding down from
    // cutting off. If the view and the image update rounded differently, one of these would show
    // it.
    for (const float degrees : {0.0019f, -0.0019f, 12.3456f, -179.9996f})
    {
        SCOPED_TRACE(degrees);
        vel::rooms(*window).editing.set_edit(&vel::photo_edits::rotation, degrees);
        EXPECT_FLOAT_EQ(vel::rooms(*window).manipulations.rotation(), vel::rooms(*window).pipeline.build_controls().rotation_dial / 1000.0f);
    }
}

// Restored values show in the panel's widgets; a widget set by code alone
// (not by the user's hand) leaves the editing state as it was.
TEST_F(Manipulations, RestoredValuesShowAndAWidgetSetByCodeWritesNothing)
{
    // A window saves its settings when it ends, so the old one goes before the values are stored,
    // and the new one is made after that to read them.
    window.reset();
    store()->setValue("dial_rotation", 4.5);
    store()->setValue("cb_rotation_bilinear", false);
    window = make_window();
    auto& dial = widgets_of(vel::rooms(*window).manipulations).dial_rotation();
    auto& bilinear = widgets_of(vel::rooms(*window).manipulations).cb_rotation_bilinear();
    auto& correction = widgets_of(vel::rooms(*window).manipulations).cb_rotation_correction();
    EXPECT_FLOAT_EQ(dial.accepted_value, 4.5f);
    // The same angle as the accepted value, in thousandths.
    EXPECT_EQ(dial.value(), 4500);
    EXPECT_FALSE(bilinear.isChecked());
    EXPECT_FALSE(correction.isChecked());

    dial.set_value(-20, false);
    // Would be 30 degrees if it reached the edits.
    dial.setValue(30000);
    bilinear.setChecked(true);
    correction.setChecked(true);
    // Refers to the live edits and is no copy, so the check after the click sees the new value
    // through it.
    const vel::photo_edits& now = vel::rooms(*window).editing.edits();
    EXPECT_FLOAT_EQ(now.rotation, 4.5f);
    EXPECT_FALSE(now.rotation_bilinear);
    EXPECT_FALSE(now.rotation_correction);
    EXPECT_EQ(vel::rooms(*window).pipeline.build_controls().rotation_dial, 4500);

    // The user's click writes it.
    bilinear.setChecked(false);
    // The box was unchecked by code just before, so the click turns it on; this time the change
    // comes from the user and has to reach the edits.
    QTest::mouseClick(&bilinear, Qt::LeftButton);
    EXPECT_TRUE(now.rotation_bilinear);
}

}  // namespace
