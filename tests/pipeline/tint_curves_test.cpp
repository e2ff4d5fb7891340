// The background tint: the statistics of a background and the tone curves.
#include <cmath>

#include <gtest/gtest.h>

#include "src/pipeline/tint_curves.h"
#include "tests/pipeline/pipeline_fixture.h"

namespace pipeline_test
{
namespace
{
bool is_identity(const vel::tint_curve_set& curves)
{
    for (int i = 0; i < 256; ++i)
        if (curves.red[i] != i || curves.green[i] != i || curves.blue[i] != i)
            return false;
    return true;
}

TEST(TintCurves, IdentityCases)
{
    const zev::pixel_argb black = zev::pixel_argb(0u);
    const zev::pixel_argb white = zev::pixel_argb(0x00FFFFFFu);
    const zev::pixel_argb dark_blue = zev::pixel_argb::from_rgba(10, 20, 90, 0);
    const zev::pixel_argb light_red = zev::pixel_argb::from_rgba(230, 180, 160, 0);
    // No contrast between the two colours (as before any background was analysed).
    EXPECT_TRUE(is_identity(vel::make_tint_curves(black, black, 100)));
    EXPECT_TRUE(is_identity(vel::make_tint_curves(light_red, light_red, 100)));
    // Black and white map every grey to itself.
    EXPECT_TRUE(is_identity(vel::make_tint_curves(black, white, 100)));
    // Strength 0 leaves the colours.
    EXPECT_TRUE(is_identity(vel::make_tint_curves(dark_blue, light_red, 0)));
    EXPECT_FALSE(is_identity(vel::make_tint_curves(dark_blue, light_red, 100)));
}

TEST(TintCurves, FullStrengthRunsThroughTheColours)
{
    const zev::pixel_argb dark = zev::pixel_argb::from_rgba(10, 20, 90, 0);     // grey 40
    const zev::pixel_argb bright = zev::pixel_argb::from_rgba(230, 180, 160, 0);  // grey 190
    const vel::tint_curve_set full = vel::make_tint_curves(dark, bright, 100);
    EXPECT_EQ(full.red[40], 10);
    EXPECT_EQ(full.green[40], 20);
    EXPECT_EQ(full.blue[40], 90);
    EXPECT_EQ(full.red[190], 230);
    EXPECT_EQ(full.blue[190], 160);
    // The middle point lies halfway in grey and in colour.
    EXPECT_EQ(full.red[115], 120);
    // Beyond the points the line goes on, clamped.
    EXPECT_EQ(full.red[0], 0);
    EXPECT_EQ(full.red[255], 255);
    // Half strength: trunc(curve x 0.5 + i x 0.5).
    const vel::tint_curve_set half = vel::make_tint_curves(dark, bright, 50);
    EXPECT_EQ(half.red[40], 25);
    EXPECT_EQ(half.blue[40], 65);
}

TEST(TintCurves, StrengthOutsideTheRangeStaysWithinBytes)
{
    const zev::pixel_argb dark = zev::pixel_argb::from_rgba(10, 20, 90, 0);
    const zev::pixel_argb bright = zev::pixel_argb::from_rgba(230, 180, 160, 0);
    // Grey 40 and 190, middle 115. At 128 the full-strength curves give red
    // 120 + 13/75 x 110 = 139, green 100 + 13/75 x 80 = 114, blue 125 +
    // 13/75 x 35 = 131; at 255 blue gives 90 + 215/150 x 70 = 190. Strength s
    // mixes trunc(curve x s + i x (1 - s)), clamped to 0..255 instead of
    // wrapping.
    const struct
    {
        float strength;
        int index;
        int red, green, blue;
    } rows[] = {
        {-500, 128, 73, 198, 113},   // 139 x -5 + 128 x 6 = 73; 114: 198; 131: 113
        {-500, 255, 255, 255, 255},  // blue 190 x -5 + 255 x 6 = 580, clamped
        {1000, 128, 238, 0, 158},    // 139 x 10 - 128 x 9 = 238; green -12, clamped; blue 158
    };
    for (const auto& row : rows)
    {
        const vel::tint_curve_set curves = vel::make_tint_curves(dark, bright, row.strength);
        EXPECT_EQ(curves.red[row.index], row.red) << row.strength << " at " << row.index;
        EXPECT_EQ(curves.green[row.index], row.green) << row.strength << " at " << row.index;
        EXPECT_EQ(curves.blue[row.index], row.blue) << row.strength << " at " << row.index;
    }
    // An unknown strength leaves every level as it is.
    EXPECT_TRUE(is_identity(vel::make_tint_curves(dark, bright, NAN)));
}

using BackgroundStatistics = pipeline_fixture;

TEST_F(BackgroundStatistics, UniformGreyBackground)
{
    pipeline.image_background_loaded = make_photo(30, 20, 0xFF646464u);
    controls.tint_value = 100;
    edit_as_controls();
    pipeline.update_lo_hi_colors();
    EXPECT_EQ(pipeline.values_area_low, 100);
    EXPECT_EQ(pipeline.values_area_high, 100);
    EXPECT_EQ(pipeline.color_average_low.argb(), 0x00646464u);
    EXPECT_EQ(pipeline.color_average_high.argb(), 0x00646464u);
    EXPECT_EQ(pipeline.background_histograms[3][100], 1.0f);
    EXPECT_EQ(pipeline.background_histograms[0][99], 0.0f);
    EXPECT_TRUE(is_identity(pipeline.tint_curves));
}

TEST_F(BackgroundStatistics, EmptyDarkSetTakesItsWiderTwin)
{
    // Brightness 100.33 falls in bin 100, so no pixel is at most 100 bright.
    pipeline.image_background_loaded = make_photo(10, 10, 0xFF656464u);
    pipeline.update_lo_hi_colors();
    EXPECT_EQ(pipeline.values_area_low, 100);
    EXPECT_EQ(pipeline.color_average_low.argb(), 0x00656464u);
    EXPECT_EQ(pipeline.color_average_high.argb(), 0x00656464u);
}

TEST_F(BackgroundStatistics, DarkAndBrightFifths)
{
    // Half the pixels dark blue, half light orange.
    pipeline.image_background_loaded = make_photo(20, 10, 0xFF10205Au);
    vel::view_image pixels(20, 10);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 20; ++x)
            pixels.impl.setPixel(x, y, y < 5 ? 0xFF10205Au : 0xFFF0B478u);
    pipeline.image_background_loaded = pixels.to_freeimage();
    controls.tint_value = 100;
    edit_as_controls();
    pipeline.update_lo_hi_colors();
    EXPECT_EQ(pipeline.color_average_low.argb(), 0x0010205Au);
    EXPECT_EQ(pipeline.color_average_high.argb(), 0x00F0B478u);
    EXPECT_FALSE(is_identity(pipeline.tint_curves));
    EXPECT_EQ(pipeline.tint_curves.red[(0x10 + 0x20 + 0x5A + 1) / 3], 0x10);
}

TEST_F(BackgroundStatistics, APartlyFilledEndBinPullsTheMeanTowardsItsWiderTwin)
{
    // Brightness bins 20 (10 pixels), 21 (20) and 22 (10) at the dark end,
    // 199 (6) and 200 (60) at the bright end. The dark fifth ends in bin 21,
    // 0.56 of the way in; the bright fifth in bin 200, 0.353 of the way in.
    // The mean of each end moves that far towards the mean that takes in the
    // next bin too: dark (32, 20.7, 9.3) towards (24, 15.5, 23.5), bright
    // (200, 200, 200) towards (205, 199.9, 194.8).
    struct group
    {
        int count;
        QRgb colour;
    };
    const group groups[] = {{10, qRgb(30, 20, 10)}, {20, qRgb(33, 21, 9)},     {10, qRgb(0, 0, 66)},
                            {6, qRgb(255, 199, 143)}, {60, qRgb(200, 200, 200)}};
    vel::view_image pixels(106, 1);
    int x = 0;
    for (const group& g : groups)
        for (int i = 0; i < g.count; ++i)
            pixels.impl.setPixel(x++, 0, g.colour);
    pipeline.image_background_loaded = pixels.to_freeimage();
    pipeline.update_lo_hi_colors();
    EXPECT_EQ(pipeline.values_area_low, 21);
    EXPECT_EQ(pipeline.values_area_high, 200);
    EXPECT_EQ(pipeline.color_average_low.argb(), 0x001C1211u);   // (28, 18, 17)
    EXPECT_EQ(pipeline.color_average_high.argb(), 0x00CAC8C6u);  // (202, 200, 198)
}

TEST_F(BackgroundStatistics, CurvesFollowTheTintValueAtEveryUpdate)
{
    load_photo(8, 8);
    pipeline.color_average_low = zev::pixel_argb::from_rgba(10, 20, 90, 0);
    pipeline.color_average_high = zev::pixel_argb::from_rgba(230, 180, 160, 0);
    controls.tint_value = 0;
    update();
    EXPECT_TRUE(is_identity(pipeline.tint_curves));
    controls.tint_value = 100;
    update();
    EXPECT_EQ(pipeline.tint_curves.red[40], 10);
}
}  // namespace
}  // namespace pipeline_test
