/*
 * Checks the ramp that turns inverted source bytes into mask values, first as a table of 256
 * values, then applied to whole planes through a crop and a shift. Two reference functions spell
 * out the definition: one maps a value v, the other decides which source pixel, if any, supplies v
 * and passes it to the first. The last test compares whole planes with them in both builds, over
 * widths, crops, shifts and points chosen for their edges.
 */
#include "src/pipeline/mask_ramp.h"

#include <cmath>
#include <random>

#include <gtest/gtest.h>

#include "tests/pipeline/plane_fixture.h"

namespace
{
using namespace plane_test;
using vel::ramp_points;
using vel::ramp_window;

// The ramp for one pixel, straight from its definition.
int ramp_reference(int v, const ramp_points& points)
{
    // The points are truncated to whole values. With 0, 1 and 0.5 they become lo 0, hi 255 and mid
    // 127, so both slopes are 1: v 126 stays 126, while v 127 jumps to 128.
    const int lo = int(points.black_point * 255.0f);
    const int hi = int(points.white_point * 255.0f);
    const int mid = int(float(hi - lo) * points.midrange + float(lo));
    // The fallback slopes only avoid a division by zero: with mid equal to lo, values below mid
    // are clamped to 0 anyway, and with hi equal to mid, the upper part is the single value mid.
    const float k_lo = mid == lo ? 127.0f : 127.0f / float(mid - lo);
    const float k_hi = hi == mid ? 128.0f : 128.0f / float(hi - mid);
    if (v < mid)
        return int(std::nearbyint(float(std::max(v - lo, 0)) * k_lo));
    if (v <= hi)
        return std::min(int(std::nearbyint(float(v - mid) * k_hi)) + 128, 255);
    return 255;
}

// The target pixel (x, y) by the definition: the crop test on the source
// position, the source read when inside it.
int pixel_reference(const plane& source, int x, int y, const ramp_window& window, const ramp_points& points)
{
    const int sx = x + window.shift_x;
    const int sy = y + window.shift_y;
    const QRectF& crop = window.crop;
    // Column bounds are truncated but row bounds are not. A crop at 10.7, 3.2 of size 50.6 x 20.5
    // keeps columns 10 to 61 and rows 4 to 23.
    const bool in_columns =
        double(sx) >= std::trunc(crop.x()) && double(sx) <= std::trunc(crop.x() + crop.width());
    const bool in_rows = double(sy) >= crop.y() && double(sy) <= crop.y() + crop.height();
    if (!in_columns || !in_rows)
        return 0;
    // Inside the crop but off the source, v is 0 and still goes through the ramp, which gives 128
    // rather than 0 when all the points lie at 0.
    const bool in_source = sx >= 0 && sy >= 0 && sx < source.width() && sy < source.height();
    return ramp_reference(in_source ? 255 - at(source, sx, sy) : 0, points);
}

TEST(MaskRamp, CoincidentPointsGiveZeroMiddleAndFull)
{
    for (const float point : {0.0f, 0.3f, 1.0f})
    {
        const auto values = vel::ramp_values({point, point, 0.5f});
        const int at_point = int(point * 255.0f);
        for (int v = 0; v < 256; ++v)
        {
            const int expected = v < at_point ? 0 : v == at_point ? 128 : 255;
            ASSERT_EQ(int(values[v]), expected) << "point " << point << ", v " << v;
        }
    }
}

TEST(MaskRamp, ValuesFollowTheDefinition)
{
    // The fourth case puts mid on lo and the last puts it on hi, so both fallback slopes are
    // reached.
    const ramp_points cases[] = {{0.0f, 1.0f, 0.5f}, {0.1f, 0.9f, 0.3f}, {0.2f, 0.21f, 0.9f}, {0.5f, 0.6f, 0.0f},
                                 {0.0f, 0.004f, 1.0f}};
    for (const ramp_points& points : cases)
    {
        const auto values = vel::ramp_values(points);
        for (int v = 0; v < 256; ++v)
            ASSERT_EQ(int(values[v]), ramp_reference(v, points))
                << points.black_point << "/" << points.white_point << "/" << points.midrange << " v " << v;
    }
}

TEST(MaskRamp, HandlesOutsideTheUnitIntervalStayDefined)
{
    // NaN counts as 0, and the other two are clamped to the nearer end, 7 to 1 and -3 to 0.
    const auto values = vel::ramp_values({std::nanf(""), 7.0f, -3.0f});
    EXPECT_EQ(values, vel::ramp_values({0.0f, 1.0f, 0.0f}));
}

TEST(MaskRamp, ACropWithoutAreaIsTheWholePhoto)
{
    const QSize photo(40, 30);
    EXPECT_EQ(vel::effective_crop(QRectF(5, 5, 0, 10), photo), QRectF(0, 0, 40, 30));
    EXPECT_EQ(vel::effective_crop(QRectF(5, 5, 10, -1), photo), QRectF(0, 0, 40, 30));
    EXPECT_EQ(vel::effective_crop(QRectF(5, 5, 10, 10), photo), QRectF(5, 5, 10, 10));
}

TEST(MaskRamp, ASourceShiftedOutsideThePlaneGivesZero)
{
    const plane source = filled(10, 10, 0);  // v = 255 everywhere
    plane target = filled(10, 10, 77);
    // The shift reads columns 20 to 29 of a plane 10 wide. The crop covers them all, so the zeros
    // come from the missing source and not from the crop test.
    vel::apply_ramp(access(source), access(target), {QRectF(-100, -100, 300, 300), 20, 0}, {});
    EXPECT_EQ(difference(filled(10, 10, 0), target), "");
    vel::apply_ramp(access(source), access(target), {QRectF(-100, -100, 300, 300), 0, 0}, {});
    EXPECT_EQ(difference(filled(10, 10, 255), target), "");
}

// Random bytes, or runs of 40 equal bytes (mostly 0 and 255, as in a real
// mask) so that whole vectors fall into the ramp's flat ends.
plane test_source(int width, int height, bool runs, unsigned seed)
{
    plane source = random_plane(width, height, seed);
    if (!runs)
        return source;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            set(source, x, y, at(source, x / 40 * 40, y));
    return source;
}

TEST(MaskRamp, PlaneEqualsThePixelDefinitionInBothBuilds)
{
    std::mt19937 random(7);
    // The crops of 1e12 reach far beyond the range of int; the last one ends left of and above the
    // plane, so its whole target is 0.
    const ramp_window windows[] = {
        {QRectF(0, 0, 131, 57), 0, 0},        {QRectF(10.7, 3.2, 50.6, 20.5), 0, 0},
        {QRectF(-20, -5, 500, 500), 3, -4},   {QRectF(0, 0, 131, 57), -7, 9},
        {QRectF(120.5, 50.5, 1e12, 1e12), 0, 0}, {QRectF(-1e12, -1e12, 1e9, 1e9), 0, 0},
    };
    const ramp_points points_list[] = {{0.05f, 0.8f, 0.4f}, {0.0f, 1.0f, 0.5f}, {0.5f, 0.5f, 0.5f}};
    for (const bool baseline : {true, false})
    {
        force_baseline forced(baseline);
        // 131 and 17 leave a remainder after whole vectors of 16 or 32, and 1 has no whole vector.
        for (const int width : {131, 17, 1})
            for (const bool runs : {false, true})
                for (const ramp_points& points : points_list)
                    for (const ramp_window& window : windows)
                    {
                        // Each combination draws a new seed from the fixed generator, so sources
                        // differ between passes but repeat from run to run.
                        const plane source = test_source(width, 57, runs, random());
                        // Starts at 1, so a pixel left unwritten where 0 is expected shows up.
                        plane target = filled(width, 57, 1);
                        vel::apply_ramp(access(source), access(target), window, points);
                        plane expected = filled(width, 57, 0);
                        for (int y = 0; y < 57; ++y)
                            for (int x = 0; x < width; ++x)
                                set(expected, x, y,
                                    static_cast<unsigned char>(pixel_reference(source, x, y, window, points)));
                        ASSERT_EQ(difference(expected, target), "")
                            << (baseline ? "baseline" : "avx2") << ", width " << width << (runs ? ", runs" : "")
                            << ", points " << points.black_point << "/" << points.white_point << ", crop "
                            << window.crop.x() << "," << window.crop.y() << " shift " << window.shift_x << ","
                            << window.shift_y;
                    }
    }
}
}  // namespace
