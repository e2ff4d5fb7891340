/*
 * Calls the views' geometry and number rules directly with fixed inputs and compares the results
 * with known values, so no widget or event takes part. Wheel, zoom and angle rules come first,
 * then line ends, then cropping. The crop rules form a chain: crop_bands tells which edges a point
 * is near, grab_crop_edges turns that into held edges, and drag_crop moves the held edges to the
 * pointer, under the ratio that make_crop_ratio allows.
 */
#include "src/views/view_rules.h"
#include "src/views/view_zoom_rules.h"

#include <cmath>

#include <gtest/gtest.h>

namespace
{
// The plain rows fit 1 + 0.2 * (delta / 120) * (speed / 100): 240 at speed 100 gives 1.4, and 120
// at speed 50 gives 1.1. The two rows at speed 10000 leave the allowed range and fall back to one
// ordinary step in the wheel's direction.
TEST(ViewRules, WheelFactorTable)
{
    struct row
    {
        int delta;
        int speed;
        float factor;
    };
    const row rows[] = {
        {120, 100, 1.2f},   {-120, 100, 0.8f},  {240, 100, 1.4f},  {120, 50, 1.1f},
        {-120, 10000, 0.8f},  // 1 - 20 is below 0.1: one step out, not reversed
        {120, 10000, 1.2f},   // 21 is above 10
        {120, 0, 1.0f},
    };
    for (const row& r : rows)
        EXPECT_FLOAT_EQ(views::wheel_factor(r.delta, r.speed), r.factor) << r.delta << " at " << r.speed;
}

TEST(ViewRules, PhotoScaleOnTheWheel)
{
    // The scale takes half of the wheel's step, so 1.2 multiplies it by 1.1; with the flag set it
    // takes a fortieth, 1.005. The product is then limited: 0.001 * 0.9 stays at 0.001, and 99 *
    // 1.1 = 108.9 stops at 100.
    EXPECT_FLOAT_EQ(views::wheel_photo_scale(1, 1.2f, false), 1.1f);
    EXPECT_FLOAT_EQ(views::wheel_photo_scale(1, 1.2f, true), 1.005f);
    EXPECT_FLOAT_EQ(views::wheel_photo_scale(0.001f, 0.8f, false), 0.001f);
    // The scale dial restores at most 100: the wheel stops there too.
    EXPECT_FLOAT_EQ(views::wheel_photo_scale(99, 1.2f, false), 100);
}

// Decimals shrink as the number grows, and 100 gets a leading space, so each text here is five
// characters long and the display keeps its width.
TEST(ViewRules, ZoomText)
{
    EXPECT_EQ(views::zoom_text(9.99f), QStringLiteral("9.99%"));
    EXPECT_EQ(views::zoom_text(10), QStringLiteral("10.0%"));
    EXPECT_EQ(views::zoom_text(100), QStringLiteral(" 100%"));
    EXPECT_EQ(views::zoom_text(5), QStringLiteral("5.00%"));
    EXPECT_EQ(views::zoom_text(2500), QStringLiteral("2500%"));
}

TEST(ViewRules, SnapKeepsLengthAtMultiplesOf15Degrees)
{
    // 100 pixels at 10 degrees from +y snaps to 15 degrees.
    const double a = 10 * M_PI / 180;
    // Sine goes to x and cosine to y because the angle is counted from +y. The snapped offsets,
    // 25.88 and 96.59, are rounded to whole pixels, which puts the end at (76, 147).
    const QPointF end = views::snap_to_15_degrees(QPointF(50, 50), QPointF(50 + 100 * std::sin(a), 50 + 100 * std::cos(a)));
    EXPECT_EQ(end, QPointF(50 + std::round(100 * std::sin(M_PI / 12)), 50 + std::round(100 * std::cos(M_PI / 12))));
    // Nearly horizontal stays horizontal.
    EXPECT_EQ(views::snap_to_15_degrees(QPointF(0, 0), QPointF(100, 3)), QPointF(100, 0));
}

// The result is the nearest multiple of 90 minus the angle: 93 gives 90 - 93 = -3, and 357 gives
// 360 - 357 = 3. Halfway cases come out as +45 from either side, as the rows for 45 and -45 show.
TEST(ViewRules, FoldToQuarterGivesTheSmallerCorrection)
{
    struct row
    {
        float angle;
        float folded;
    };
    // A line 3 degrees from vertical, 88 degrees from vertical, and the ends.
    const row rows[] = {{3, -3}, {-3, 3}, {88, 2}, {93, -3}, {180, 0}, {-45, 45}, {44, -44}, {45, 45}, {357, 3}};
    for (const row& r : rows)
        EXPECT_NEAR(views::fold_to_quarter(r.angle), r.folded, 1e-4) << r.angle;
}

// Steps are cut towards zero, so 2.5 gives 2 and -3.7 gives -3. A size between a tenth and one
// still moves a whole pixel, as -0.5 does, while 0.05 moves nothing.
TEST(ViewRules, ShiftStepMovesAtLeastOnePixelPastATenth)
{
    EXPECT_EQ(views::shift_step(2.5f), 2);
    EXPECT_EQ(views::shift_step(25.0f / 10), 2);
    EXPECT_EQ(views::shift_step(1.0f / 1 / 10), 1);  // 0.1f lies just above 0.1
    EXPECT_EQ(views::shift_step(1.0f / 2 / 10), 0);
    EXPECT_EQ(views::shift_step(-0.5f), -1);
    EXPECT_EQ(views::shift_step(-3.7f), -3);
}

// The line loses 11 at a selected vertex and 7 at a plain one, hence 100 - 7 = 93 at the far end.
// An open end loses nothing.
TEST(ViewRules, ShortenLineStopsAtTheVertexCircles)
{
    const QLineF line = views::shorten_line(0, 0, 100, 0, views::edge_end::selected_vertex, views::edge_end::vertex);
    EXPECT_NEAR(line.x1(), 11, 1e-9);
    EXPECT_NEAR(line.x2(), 93, 1e-9);
    const QLineF untouched = views::shorten_line(0, 0, 0, 50, views::edge_end::open, views::edge_end::open);
    EXPECT_EQ(untouched, QLineF(0, 0, 0, 50));
}

// The rectangle's right edge is at 110. A point 7 outside it is in the band at zoom 1 but not at
// zoom 2, because the band narrows in photo pixels as the zoom grows.
TEST(ViewRules, CropBandsFollowTheZoom)
{
    const views::crop_bands at_1(QRectF(10, 10, 100, 100), 1);
    EXPECT_TRUE(at_1.in_band(QPointF(110, 50)));
    EXPECT_TRUE(at_1.in_right(QPointF(110, 50)));
    EXPECT_FALSE(at_1.in_band(QPointF(60, 60)));
    EXPECT_TRUE(at_1.in_band(QPointF(117, 50)));
    const views::crop_bands at_2(QRectF(10, 10, 100, 100), 2);
    EXPECT_TRUE(at_2.in_band(QPointF(114, 50)));
    EXPECT_FALSE(at_2.in_band(QPointF(117, 50)));
    EXPECT_FALSE(at_2.in_band(QPointF(104, 50)));
}

// The pointer is 5 inside the right and top edges of a rectangle spanning 10 to 40, and 25 from
// the other two.
TEST(ViewRules, GrabbingPrefersRightAndTop)
{
    const views::crop_bands bands(QRectF(10, 10, 30, 30), 1);
    views::crop_edges held;
    // In the right band and the top band.
    views::grab_crop_edges(bands, QPointF(35, 15), false, held);
    EXPECT_TRUE(held.right);
    EXPECT_FALSE(held.left);
    EXPECT_TRUE(held.top);
    EXPECT_FALSE(held.bottom);
    EXPECT_EQ(views::crop_cursor(held), Qt::SizeBDiagCursor);
    views::crop_edges moving{false, false, true, false};
    // While moving, the sides are tried only while nothing is held.
    views::grab_crop_edges(bands, QPointF(35, 15), true, moving);
    EXPECT_FALSE(moving.right);
    EXPECT_EQ(views::crop_cursor(moving), Qt::SizeVerCursor);
}

// One drag: the rectangle before it as x, y, width, height, the pointer's photo position, the held
// edges in the order left, right, top, bottom, and the rectangle after it.
struct crop_case
{
    const char* name;
    QRectF crop;
    QPointF pointer;
    views::crop_edges held;
    bool ratio;
    QRectF expected;
};

TEST(ViewRules, CropDragRules)
{
    const QSize photo(1000, 800);
    using E = views::crop_edges;
    // With the ratio on, the unheld side follows. Dragging right to 500 makes 400 x 300; from y
    // 600 that would end at 900 in a photo 800 high, so y becomes 500. Held at top-left, the
    // corner (600, 500) stays: 500 x 500 is cut to 500 x 375, so y is 125. Dragging the bottom to
    // 799 would need a width of 1065, so the width stops at 1000 and the height at 750.
    const crop_case cases[] = {
        {"right", {100, 100, 200, 200}, {400, 0}, E{false, true, false, false}, false, {100, 100, 300, 200}},
        {"right past left stops at 5", {100, 100, 200, 200}, {20, 0}, E{false, true, false, false}, false,
         {100, 100, 5, 200}},
        {"left, right fixed", {100, 100, 200, 200}, {50, 0}, E{true, false, false, false}, false, {50, 100, 250, 200}},
        {"left past right stops at 5", {100, 100, 200, 200}, {900, 0}, E{true, false, false, false}, false,
         {295, 100, 5, 200}},
        {"top, bottom fixed", {100, 100, 200, 200}, {0, 40}, E{false, false, true, false}, false, {100, 40, 200, 260}},
        {"bottom and right", {100, 100, 200, 200}, {500, 600}, E{false, true, false, true}, false, {100, 100, 400, 500}},
        {"ratio right: 400 wide, 300 high", {100, 100, 200, 150}, {500, 0}, E{false, true, false, false}, true,
         {100, 100, 400, 300}},
        {"ratio right moves up at the bottom", {100, 600, 200, 150}, {500, 0}, E{false, true, false, false}, true,
         {100, 500, 400, 300}},
        {"ratio right past left keeps 5 and the ratio", {100, 100, 200, 150}, {20, 0}, E{false, true, false, false},
         true, {100, 100, 20.0 / 3, 5}},
        {"ratio bottom", {100, 100, 200, 150}, {0, 400}, E{false, false, false, true}, true, {100, 100, 400, 300}},
        {"ratio bottom-right shortens the long side", {0, 0, 100, 75}, {400, 600}, E{false, true, false, true}, true,
         {0, 0, 400, 300}},
        {"ratio top-left keeps the bottom-right corner", {200, 200, 400, 300}, {100, 0}, E{true, false, true, false},
         true, {100, 125, 500, 375}},
        {"ratio wider than the photo", {0, 0, 800, 600}, {0, 799}, E{false, false, false, true}, true,
         {0, 0, 1000, 750}},
    };
    for (const crop_case& c : cases)
    {
        const QRectF result = views::drag_crop(c.crop, c.pointer, c.held, views::make_crop_ratio(c.ratio, 4, 3), photo);
        EXPECT_NEAR(result.x(), c.expected.x(), 1e-6) << c.name;
        EXPECT_NEAR(result.y(), c.expected.y(), 1e-6) << c.name;
        EXPECT_NEAR(result.width(), c.expected.width(), 1e-6) << c.name;
        EXPECT_NEAR(result.height(), c.expected.height(), 1e-6) << c.name;
    }
}

TEST(ViewRules, CropRatioNeedsTheBoxAndTwoPositiveNumbers)
{
    EXPECT_FALSE(views::make_crop_ratio(false, 4, 3).active);
    EXPECT_FALSE(views::make_crop_ratio(true, 0, 3).active);
    EXPECT_FALSE(views::make_crop_ratio(true, 4, -1).active);
    EXPECT_TRUE(views::make_crop_ratio(true, 4, 3).active);
    // A field at 0 with the box ticked: the rectangle follows the pointer
    // freely and stays finite and inside the photo.
    const QRectF result = views::drag_crop(QRectF(100, 100, 200, 200), QPointF(1500, 0),
                                           views::crop_edges{false, true, false, false},
                                           views::make_crop_ratio(true, 0, 3), QSize(1000, 800));
    // A ratio of 0 to 3 used in a division could give an infinite or undefined size, which this
    // line would catch.
    EXPECT_TRUE(std::isfinite(result.width()) && std::isfinite(result.height()));
    EXPECT_LE(result.right(), 1000);
    EXPECT_EQ(result.height(), 200);
}
}  // namespace
