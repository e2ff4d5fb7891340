/*
 * Checks the exact pixels that line clipping, polygon filling and hard or soft strokes leave on
 * small images. The worked cases paint an image and compare its nonzero pixels, single values or
 * raw bytes with results known beforehand. The random stroke test compares against a slow model
 * instead: the distance from a pixel to the segment becomes a falloff, and the falloff becomes a
 * blend weight. The model must be given the segment already cut by clip_line, which changes its
 * end points in place and returns true when nothing of the segment is left.
 */
#include <algorithm>
#include <climits>
#include <cmath>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "image_ops_fixture.h"
#include "toolkit/core/exception.h"
#include "toolkit/image/draw.h"

using namespace image_ops_test;

namespace
{
const zev::pixel<1> white{{255}};

// Collects the coordinates of nonzero pixels, so a pixel painted with 0 counts as untouched;
// callers paint with nonzero values.
std::set<std::pair<int, int>> set_pixels(const simple1& image)
{
    std::set<std::pair<int, int>> pixels;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (at(image, x, y) != 0)
                pixels.insert({x, y});
    return pixels;
}

// The third constructor argument asks for a plane that starts at zero, which set_pixels relies on.
simple1 blank(int width, int height)
{
    return simple1(width, height, true);
}
}  // namespace

TEST(ClipLine, RegionCodesAndSegments)
{
    // The last two arguments are the largest valid coordinates, not sizes: y = 10 with a limit of
    // 10 is still inside. The codes are bits that add up, so a point both right of and above the
    // area gives 2 + 4 = 6.
    EXPECT_EQ(zev::clip_region_code(-1, 5, 10, 10), 1);
    EXPECT_EQ(zev::clip_region_code(11, -1, 10, 10), 6);
    EXPECT_EQ(zev::clip_region_code(0, 10, 10, 10), 0);

    int x0 = -5, y0 = 5, x1 = 5, y1 = 5;
    // False means that a part of the segment remains. The ends are rewritten in place, here from
    // (-5, 5) to (0, 5).
    EXPECT_FALSE(zev::clip_line(x0, y0, x1, y1, 9, 9));
    EXPECT_EQ(std::make_pair(x0, y0), std::make_pair(0, 5));

    int a = -5, b = 1, c = -1, d = 8;
    // Both ends lie left of x = 0, so no part can be visible and the segment is refused.
    EXPECT_TRUE(zev::clip_line(a, b, c, d, 9, 9));

    // Ends from a file, far outside: clipped or refused, never overflowing.
    int e = INT_MIN, f = INT_MIN, g = INT_MAX, h = INT_MAX;
    // Either answer passes, but a segment that is kept must have both ends within 0..9.
    if (!zev::clip_line(e, f, g, h, 9, 9))
    {
        EXPECT_EQ(zev::clip_region_code(e, f, 9, 9), 0);
        EXPECT_EQ(zev::clip_region_code(g, h, 9, 9), 0);
    }
}

TEST(FillPolygon, WorkedShapes)
{
    simple1 image = blank(10, 10);
    // The left edge and the bottom row belong to the shape, the right edge and the top row do not:
    // columns 0 to 3 times rows 1 to 3 make 12 pixels.
    EXPECT_EQ(image.fill_polygon({{0, 0}, {4, 0}, {4, 3}, {0, 3}}, white), 12);
    std::set<std::pair<int, int>> expected;
    for (int y = 1; y <= 3; ++y)
        for (int x = 0; x <= 3; ++x)
            expected.insert({x, y});
    EXPECT_EQ(set_pixels(image), expected);

    simple1 triangle = blank(10, 10);
    // At row 1 the slanted edge stands at x = 1.5 and only pixel 0 is filled; at row 2 it stands
    // at x = 3 and pixels 0 to 2 are filled, 4 in all.
    EXPECT_EQ(triangle.fill_polygon({{0, 0}, {3, 2}, {0, 2}}, white), 4);
    EXPECT_EQ(set_pixels(triangle), (std::set<std::pair<int, int>>{{0, 1}, {0, 2}, {1, 2}, {2, 2}}));

    simple1 cut = blank(10, 10);
    // The count covers only pixels inside the image: rows 1 and 2 times 10 columns, though the
    // shape is 20 wide.
    EXPECT_EQ(cut.fill_polygon({{-5, 0}, {15, 0}, {15, 2}, {-5, 2}}, white), 20);
    EXPECT_EQ(cut.fill_polygon({{12, 0}, {15, 0}, {15, 2}}, white), 0);

    simple1 empty_list = blank(4, 4);
    EXPECT_EQ(empty_list.fill_polygon({}, white), 0);
    EXPECT_EQ(empty_list.fill_polygon({{1, 1}}, white), 0);
    // Fewer than three vertices enclose no area, so nothing is painted.
    EXPECT_EQ(empty_list.fill_polygon({{1, 1}, {3, 3}}, white), 0);
    EXPECT_TRUE(set_pixels(empty_list).empty());
    EXPECT_EQ(simple1(5, 0).fill_polygon({{0, 0}, {4, 0}, {4, 3}}, white), 0);

    // Vertices from a file far outside the int range of any image.
    simple1 huge = blank(8, 8);
    // Row 0 is filled here as well, because the shape's top edge lies far above it: 8 times 8
    // pixels.
    EXPECT_EQ(huge.fill_polygon({{INT_MIN, INT_MIN}, {INT_MAX, INT_MIN}, {INT_MAX, INT_MAX}, {INT_MIN, INT_MAX}}, white),
              64);
}

TEST(FillPolygon, EvenOddAndAlphaOnly)
{
    simple1 star = blank(40, 40);
    // A five-pointed star drawn in one stroke crosses itself. The middle is enclosed twice, an
    // even number, and stays empty, while the tip at (20, 8) is enclosed once and is filled.
    star.fill_polygon({{20, 2}, {31, 36}, {2, 14}, {38, 14}, {9, 36}}, white);
    EXPECT_EQ(at(star, 20, 20), 0);
    EXPECT_EQ(at(star, 20, 8), 255);

    simple4 image(4, 4, true);
    // With the last argument true only the fourth channel is written, so 1, 2 and 3 must not
    // appear.
    image.fill_polygon({{0, 0}, {4, 0}, {4, 4}, {0, 4}}, zev::pixel<4>{{1, 2, 3, 77}}, true);
    EXPECT_EQ(image.row(2)[1], (zev::pixel<4>{{0, 0, 0, 77}}));
}

TEST(DrawLine, BresenhamPixels)
{
    struct line_case
    {
        QPoint from, to;
        std::set<std::pair<int, int>> pixels;
    };
    const line_case cases[] = {
        {{0, 0}, {5, 2}, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}}},
        {{0, 0}, {4, 2}, {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}}},
        {{3, 3}, {3, 3}, {{3, 3}}},
        {{-5, 1}, {-1, 8}, {}},
        {{-5, 5}, {2, 5}, {{0, 5}, {1, 5}, {2, 5}}},
    };
    for (const line_case& c : cases)
    {
        simple1 image = blank(10, 10);
        image.draw_line(c.from.x(), c.from.y(), c.to.x(), c.to.y(), white);
        EXPECT_EQ(set_pixels(image), c.pixels) << c.from.x() << "," << c.from.y();
    }

    freeimage grey8(5, 5, 1);
    // The segment lies wholly outside, so no pixel is accessed and the unsuitable depth goes
    // unnoticed.
    EXPECT_NO_THROW(grey8.draw_line(-3, 0, -1, 4, zev::pixel_argb(0xFFFFFFFFu)));
    // The pixel accessor's own depth check, before the first pixel is written.
    EXPECT_THAT_ASSERTION(grey8.draw_line(0, 0, 4, 4, zev::pixel_argb(0xFFFFFFFFu)), "bpp_==4",
                          "zev::pixel_argb& zev::image_freeimage::get(int, int) const");
    EXPECT_EQ(pixel_bytes(grey8), std::vector<unsigned char>(25, 0));
}

TEST(DrawStroke, SoftEdgeNumbers)
{
    simple1 plane = blank(30, 30);
    plane.draw_stroke(0, 0, 10, 0, white, 10.0f, 0.5f, 0, 0, -1, -1);
    EXPECT_EQ(at(plane, 5, 5), 255);
    // Distance 7 of radius 10 with hardness 0.5 gives a falloff of (0.7 - 0.5) / 0.5 = 0.4, or 409
    // of 1024. The weight is 1024 - 409 = 615, and 255 * 615 / 1024 truncates to 153.
    EXPECT_EQ(at(plane, 5, 7), 153);
    EXPECT_EQ(at(plane, 5, 8), 102);
    EXPECT_EQ(at(plane, 5, 10), 0);
    EXPECT_EQ(at(plane, 20, 0), 0);
    EXPECT_EQ(at(plane, 13, 4), 255);  // distance 5 from the end point

    simple1 dot = blank(21, 21);
    dot.draw_stroke(10, 10, 10, 10, white, 5.0f, 0.0f);
    for (int y = 0; y < 21; ++y)
        for (int x = 0; x < 21; ++x)
        {
            const float d = std::hypot(float(x - 10), float(y - 10));
            if (d >= 5)
            {
                ASSERT_EQ(at(dot, x, y), 0) << x << "," << y;
            }
            // The dot is centred in an odd-sized square, so mirroring it or swapping x and y must
            // give the same values.
            ASSERT_EQ(at(dot, x, y), at(dot, 20 - x, y));
            ASSERT_EQ(at(dot, x, y), at(dot, y, x));
        }
    EXPECT_EQ(at(dot, 10, 10), 255);
}

namespace
{
// The soft weight of one pixel, written out as the stroke defines it.
float slow_distance(int x, int y, int ax, int ay, int bx, int by)
{
    const int64_t dx = int64_t(bx) - ax;
    const int64_t dy = int64_t(by) - ay;
    float nx = float(ax);
    float ny = float(ay);
    if (dx != 0 || dy != 0)
    {
        const float t = float((int64_t(x) - ax) * dx + (int64_t(y) - ay) * dy) / float(dx * dx + dy * dy);
        if (t > 1)
            nx = float(bx), ny = float(by);
        else if (t >= 0)
            nx = float(ax) + float(dx) * t, ny = float(ay) + float(dy) * t;
    }
    return std::sqrt((float(x) - nx) * (float(x) - nx) + (float(y) - ny) * (float(y) - ny));
}

// Falloff in 1024ths: 0 at the rim of the hard core, 1024 at the radius and beyond, negative
// inside the core, so callers must clamp it. Hardness must stay below 1, or the division is by
// zero.
int slow_falloff(float d, float radius, float hardness)
{
    float s = std::clamp(d / radius, 0.0f, 1.0f) - hardness;
    if (s > 0)
        s = s / (1 - hardness);
    return int(1024 * s);
}

// A soft stroke (radius 4 or more: no hard line) on a one-channel plane, every
// pixel of the image weighed.
simple1 slow_stroke(simple1 plane, int x0, int y0, int x1, int y1, int value, float radius, float hardness,
                    int px, int py)
{
    const float h = std::min(hardness, 0.9999f);
    for (int y = 0; y < plane.height(); ++y)
        for (int x = 0; x < plane.width(); ++x)
        {
            const int e = std::max(0, slow_falloff(slow_distance(x, y, x0, y0, x1, y1), radius, h));
            int f = 1024 - e;
            if ((px != 0 || py != 0) && f != 1024)
            {
                // The previous segment left covered / 1024 of the background. Painting now with
                // (covered - e) / covered leaves e / 1024 in total, as if the pixel had been
                // painted once. With covered 512 and e 256, f is 512, and half of a half leaves a
                // quarter. Where covered is 0 the pixel is already fully painted, which also
                // avoids dividing by zero.
                const int covered = std::clamp(slow_falloff(slow_distance(x, y, x0, y0, px, py), radius, h), 0, 1024);
                f = covered == 0 ? 0 : std::max(0, int(float(covered - e) / float(covered) * 1024.0f));
            }
            if (f > 0)
                plane.row(y)[x][0] = static_cast<unsigned char>((plane.row(y)[x][0] * (1024 - f) + value * f) / 1024);
        }
    return plane;
}
}  // namespace

TEST(DrawStroke, MatchesTheWeightFormulaOnRandomPlanes)
{
    // The fixed seed makes each run repeat the same 40 rounds.
    std::mt19937 random(7);
    for (int round = 0; round < 40; ++round)
    {
        const int width = 13 + int(random() % 50);
        const int height = 9 + int(random() % 40);
        simple1 plane = random_image<simple1>(width, height, random());
        // Gives -5 to size + 4, so end points also fall outside the image.
        auto coordinate = [&](int size) { return int(random() % (size + 10)) - 5; };
        int x0 = coordinate(width), y0 = coordinate(height), x1 = coordinate(width), y1 = coordinate(height);
        // A previous point of (0, 0) means there is none; every third round tests that case on
        // purpose.
        const int px = round % 3 == 0 ? 0 : coordinate(width);
        const int py = round % 3 == 0 ? 0 : coordinate(height);
        const float radius = 4.0f + float(random() % 200) / 10.0f;
        const float hardness = float(random() % 100) / 100.0f;
        const int value = int(random() % 256);
        SCOPED_TRACE(testing::Message() << round << ": " << x0 << "," << y0 << " -> " << x1 << "," << y1 << " r "
                                        << radius << " h " << hardness << " previous " << px << "," << py);
        simple1 painted = plane;
        painted.draw_stroke(x0, y0, x1, y1, zev::pixel<1>{{uint8_t(value)}}, radius, hardness, px, py, -1, -1);
        // The segment is cut to the image before it is weighed.
        if (zev::clip_line(x0, y0, x1, y1, width - 1, height - 1))
        {
            EXPECT_EQ(pixel_bytes(painted), pixel_bytes(plane));
            continue;
        }
        EXPECT_EQ(pixel_bytes(painted), pixel_bytes(slow_stroke(plane, x0, y0, x1, y1, value, radius, hardness, px, py)));
    }
}

TEST(DrawStroke, LinePassByRadius)
{
    simple1 line = blank(12, 12);
    line.draw_line(1, 1, 9, 5, white);
    simple1 thin = blank(12, 12);
    thin.draw_stroke(1, 1, 9, 5, white, 1.0f, 0.5f);
    EXPECT_EQ(set_pixels(thin), set_pixels(line));

    simple1 medium = blank(12, 12);
    medium.draw_stroke(1, 1, 9, 5, zev::pixel<1>{{200}}, 3.0f, 0.0f);
    // At radius 3 the pixels of the plain line still get the full value, although hardness 0 alone
    // would weaken those lying off the exact segment.
    for (auto p : set_pixels(line))
        EXPECT_EQ(at(medium, p.first, p.second), 200);

    simple3 colour(20, 20);
    std::fill_n(reinterpret_cast<unsigned char*>(colour.impl.data), 1200, 0);
    colour.draw_stroke(10, 10, 10, 10, zev::pixel<3>{{30, 60, 90}}, 5.0f, 0.9f);
    // The soft stroke writes one value, 60, to all three channels, while the radius 2 stroke below
    // keeps 30, 60 and 90 apart.
    EXPECT_EQ(colour.row(10)[10], (zev::pixel<3>{{60, 60, 60}}));
    colour.draw_stroke(2, 2, 2, 2, zev::pixel<3>{{30, 60, 90}}, 2.0f, 0.9f);
    EXPECT_EQ(colour.row(2)[2], (zev::pixel<3>{{30, 60, 90}}));

    simple1 outside = blank(10, 10);
    // The radius of 8 would reach columns 0 to 4, but the segment itself is outside, so nothing is
    // painted.
    outside.draw_stroke(-3, 0, -3, 9, white, 8.0f, 0.5f);
    EXPECT_TRUE(set_pixels(outside).empty());
}

TEST(DrawStroke, FourByteWrites)
{
    const zev::pixel_argb old = zev::pixel_argb::from_rgba(10, 20, 30, 200);
    crossbreed image(zev::image_crossbreed(9, 9, old));
    image.draw_stroke(4, 4, 4, 4, zev::pixel_argb::from_rgba(1, 2, 3, 0), 4.0f, 0.5f);
    // Stroke alpha 0 at full weight takes the alpha to 0 and leaves the colour alone.
    EXPECT_EQ(image.impl.pixel(4, 4), zev::pixel_argb::from_rgba(10, 20, 30, 0).argb());
    image.draw_stroke(4, 4, 4, 4, zev::pixel_argb::from_rgba(1, 2, 3, 255), 4.0f, 0.5f);
    EXPECT_EQ(image.impl.pixel(4, 4), zev::pixel_argb::from_rgba(1, 2, 3, 255).argb());
    // Alpha 1 at a small weight rounds to nothing.
    crossbreed faint(zev::image_crossbreed(9, 9, old));
    faint.draw_stroke(4, 4, 4, 4, zev::pixel_argb::from_rgba(99, 99, 99, 1), 4.0f, 0.0f);
    // At distance 3 of radius 4 with hardness 0 the weight is only 256 of 1024.
    EXPECT_EQ(faint.impl.pixel(7, 4), old.argb());

    // A shallow copy of the QImage keeps its pixels.
    crossbreed target(zev::image_crossbreed(5, 5, old));
    const QImage shared = target.impl;
    // QImage copies share one buffer until a write detaches them, so the drawing must detach
    // before it writes.
    target.draw_line(0, 0, 4, 4, zev::pixel_argb(0xFFFFFFFFu));
    EXPECT_EQ(shared.pixel(2, 2), old.argb());
    EXPECT_EQ(target.impl.pixel(2, 2), 0xFFFFFFFFu);

    freeimage grey8(5, 5, 1);
    EXPECT_THROW(grey8.draw_stroke(1, 1, 3, 3, zev::pixel_argb(0u), 3.0f, 0.5f), zev::exception);
    EXPECT_THROW(grey8.fill_polygon({{0, 0}, {3, 0}, {3, 3}}, zev::pixel_argb(0u)), zev::exception);
}

TEST(DrawStroke, JointIsPaintedOnce)
{
    const zev::pixel<1> value{{200}};
    simple1 joined = blank(60, 40);
    joined.draw_stroke(10, 20, 30, 20, value, 8.0f, 0.3f);
    // Passing the first segment's start as the previous point lets this stroke allow for what is
    // already painted around (30, 20).
    joined.draw_stroke(30, 20, 50, 22, value, 8.0f, 0.3f, 10, 20, -1, -1);
    simple1 first = blank(60, 40);
    first.draw_stroke(10, 20, 30, 20, value, 8.0f, 0.3f);
    simple1 second = blank(60, 40);
    second.draw_stroke(30, 20, 50, 22, value, 8.0f, 0.3f);
    simple1 twice = blank(60, 40);
    twice.draw_stroke(10, 20, 30, 20, value, 8.0f, 0.3f);
    twice.draw_stroke(30, 20, 50, 22, value, 8.0f, 0.3f);
    int darker_than_twice = 0;
    for (int y = 12; y <= 28; ++y)
        for (int x = 24; x <= 36; ++x)
        {
            const int once = std::max(at(first, x, y), at(second, x, y));
            // The joint should look like the stronger of the two strokes alone; the margin of 2
            // leaves room for rounding in the two blends.
            ASSERT_LE(std::abs(at(joined, x, y) - once), 2) << x << "," << y;
            // Without the previous point the overlap builds up: two half-weight passes of 200 give
            // 100, then 150. At least one such pixel must exist, or the comparison would prove
            // nothing.
            darker_than_twice += at(twice, x, y) > at(joined, x, y) + 2;
        }
    EXPECT_GT(darker_than_twice, 0);
}

TEST(DrawPolyline, SegmentsAndClosing)
{
    simple1 one_point = blank(8, 8);
    one_point.draw_polyline({{3, 3}}, white, 3.0f, 0.5f, true);
    EXPECT_TRUE(set_pixels(one_point).empty());

    const zev::pixel<1> value{{100}};
    simple1 closed = blank(20, 10);
    // Closing two points adds a segment back to the start, equal to two plain strokes with no
    // allowance for the overlap.
    closed.draw_polyline({{3, 5}, {15, 5}}, value, 4.0f, 0.2f, true);
    simple1 twice = blank(20, 10);
    twice.draw_stroke(3, 5, 15, 5, value, 4.0f, 0.2f);
    twice.draw_stroke(15, 5, 3, 5, value, 4.0f, 0.2f);
    EXPECT_EQ(pixel_bytes(closed), pixel_bytes(twice));
}
