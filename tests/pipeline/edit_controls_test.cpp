// The image update's controls of the edit values, made from their rows: each
// in the units the update reads, and before any panel is built what the
// rows' initial values read as.
#include <functional>
#include <optional>

#include <gtest/gtest.h>

#include "src/pipeline/photo_edits.h"
#include "src/pipeline/pipeline_controls.h"

namespace
{
// Each row pairs a change to a photo_edits with a check of the pipeline_controls made from it. The
// table test starts every row from newly built edits, applies the change, lets fill_controls carry
// the values over and then runs the row's check. The second test skips fill_controls and checks
// what a newly built pipeline_controls holds.
struct edit_control_case
{
    // Goes into the failure trace, since the expectations sit in lambdas and would not tell by
    // themselves which row failed.
    const char* name;
    std::function<void(vel::photo_edits&)> edit;
    std::function<void(const vel::pipeline_controls&)> expect;
};

TEST(EditControls, EachEditValueReachesItsControlInTheUpdatesUnits)
{
    // The rotation rows pin the rounding: 12.3456 degrees is 12345.6 thousandths and gives 12346,
    // where cutting off would give 12345. -0.0005 is half a thousandth below zero and must give
    // -1, not 0.
    const edit_control_case cases[] = {
        {"the rotation, in thousandths of a degree", [](vel::photo_edits& e) { e.rotation = 12.3456f; },
         [](const vel::pipeline_controls& c) { EXPECT_EQ(c.rotation_dial, 12346); }},
        {"a rotation below zero rounds away from it", [](vel::photo_edits& e) { e.rotation = -0.0005f; },
         [](const vel::pipeline_controls& c) { EXPECT_EQ(c.rotation_dial, -1); }},
        {"the tinting fader's position", [](vel::photo_edits& e) { e.tinting = 40; },
         [](const vel::pipeline_controls& c) { EXPECT_FLOAT_EQ(c.tint_value, 40.0f); }},
        {"an empty blur field reads as no blur", [](vel::photo_edits& e) { e.mask_blur_field = std::nullopt; },
         [](const vel::pipeline_controls& c) { EXPECT_EQ(c.mask_blur, 0); }},
        {"a typed enlarge size", [](vel::photo_edits& e) { e.mask_enlarge_field = 7; },
         [](const vel::pipeline_controls& c) { EXPECT_EQ(c.mask_enlarge, 7); }},
        {"an empty dust field stays none (the remover is off)",
         [](vel::photo_edits& e) { e.dust_remover_field = std::nullopt; },
         [](const vel::pipeline_controls& c) { EXPECT_FALSE(c.dust_remover.has_value()); }},
        {"a lookup table switched on without a path is not loaded",
         [](vel::photo_edits& e) { e.lut_enabled = true; },
         [](const vel::pipeline_controls& c) { EXPECT_FALSE(c.lut_loaded); }},
        {"a lookup table switched on with a path is loaded",
         [](vel::photo_edits& e) {
             // The switch and the path are both needed: the row above sets the switch alone and
             // expects lut_loaded to stay false.
             e.lut_enabled = true;
             e.lut_path = QStringLiteral("/tables/warm.cube");
         },
         [](const vel::pipeline_controls& c) { EXPECT_TRUE(c.lut_loaded); }},
        {"the dial's knob position", [](vel::photo_edits& e) { e.lut_dial = 41500; },
         [](const vel::pipeline_controls& c) { EXPECT_EQ(c.lut_position, 41500); }},
        {"the shadow's typed strength, not its fader",
         [](vel::photo_edits& e) {
             // The two numbers differ on purpose, so a control filled from the fader would show 80
             // and fail.
             e.shadow_strength = 80;
             e.shadow_strength_field = 35;
         },
         [](const vel::pipeline_controls& c) { EXPECT_EQ(c.shadow_strength, 35); }},
        {"Shrink Mask and the crop's aspect ratio",
         [](vel::photo_edits& e) {
             e.shrink_mask = true;
             e.crop_aspect_kept = true;
             e.crop_aspect_numerator = 16;
             // A fraction, so that a ratio passed through an integer would arrive as 9 and fail.
             e.crop_aspect_denominator = 9.5;
         },
         [](const vel::pipeline_controls& c) {
             EXPECT_TRUE(c.shrink_mask);
             EXPECT_TRUE(c.aspect_ratio);
             EXPECT_FLOAT_EQ(c.aspect_numerator, 16.0f);
             EXPECT_FLOAT_EQ(c.aspect_denominator, 9.5f);
         }},
        {"the background image's path, for the output step",
         [](vel::photo_edits& e) { e.background_path = QStringLiteral("/backgrounds/sky.png"); },
         [](const vel::pipeline_controls& c) { EXPECT_EQ(c.output.background_path, "/backgrounds/sky.png"); }},
        {"the output size mode and a unit",
         [](vel::photo_edits& e) {
             // Differs from keep_original, the mode a new pipeline_controls holds, so the check
             // fails if the mode is not carried over.
             e.size_mode = vel::output_size_mode::center_subject;
             e.margin_in_pixels = false;
         },
         [](const vel::pipeline_controls& c) {
             EXPECT_EQ(c.output.size_mode, vel::output_size_mode::center_subject);
             EXPECT_FALSE(c.output.margin_in_pixels);
         }},
    };
    for (const edit_control_case& each : cases)
    {
        SCOPED_TRACE(each.name);
        // New for each row, so that a switch or path set by one row cannot decide the result of
        // the next.
        vel::photo_edits edits;
        each.edit(edits);
        vel::pipeline_controls controls;
        // Must come after the edit and before the check. The empty dust field shows why: new
        // controls hold 0 there, so only a real fill makes it empty.
        vel::fill_controls(edits, controls);
        each.expect(controls);
    }
}

// Before a panel is built the update reads the rows' initial values: the
// ramp spans the full range, the removers' fields hold 0 (on, no size).
TEST(EditControls, BeforeAnyPanelTheControlsReadTheRowsInitialValues)
{
    // No fill_controls here: the initial values must come from construction alone.
    const vel::pipeline_controls controls;
    EXPECT_FLOAT_EQ(controls.black_point, 0.0f);
    EXPECT_FLOAT_EQ(controls.white_point, 1.0f);
    EXPECT_FLOAT_EQ(controls.midrange, 0.5f);
    // An optional holding 0 is not equal to an empty one, so this also fails if the remover starts
    // switched off.
    EXPECT_EQ(controls.dust_remover, std::optional<int>(0));
    EXPECT_EQ(controls.hole_remover, std::optional<int>(0));
    EXPECT_EQ(controls.rotation_dial, 0);
    EXPECT_FALSE(controls.shrink_mask);
    EXPECT_FALSE(controls.lut_loaded);
    EXPECT_EQ(controls.output.size_mode, vel::output_size_mode::keep_original);
    EXPECT_TRUE(controls.output.padding_in_pixels);
}
}  // namespace
