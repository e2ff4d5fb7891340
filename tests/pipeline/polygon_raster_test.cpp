/*
 * Checks how a list of polygons becomes a mask plane and how a bucket fill spreads. The number of
 * points picks the shape: one seeds a fill, two span a rectangle, three draw a triangle; the flag
 * picks 255 or 0, and pixels no shape reaches read 127. Fills also mark the working mask, where
 * later fills find them, while rectangles do not. The fill is tested by itself too, against
 * hand-drawn results and a plain reference.
 */
#include "src/pipeline/polygon_raster.h"

#include <limits>

#include <gtest/gtest.h>

#include "src/pipeline/bucket_fill.h"
#include "tests/pipeline/plane_fixture.h"

namespace
{
using namespace plane_test;
using vel::mask_polygon;
using vel::polygon_list;

TEST(PolygonRaster, TwoPointsFillTheRectangleTheySpan)
{
    plane polygons;
    plane mask = filled(10, 8, 255);
    vel::polygon_raster raster;
    // The lower right point comes first, so the result must not depend on the order of the two
    // corners.
    const polygon_list list = {mask_polygon{{{0.8f, 0.75f}, {0.2f, 0.25f}}, false}};
    EXPECT_TRUE(raster.update(list, QSize(10, 8), polygons, access(mask)));
    // Corners (2, 2) and (8, 6): the scan-line fill takes the columns from
    // the left edge up to the right one and the rows below the top edge down
    // to the bottom one.
    EXPECT_EQ(to_text(polygons), (std::vector<std::string>{
                                     "----------",
                                     "----------",
                                     "----------",
                                     "--......--",
                                     "--......--",
                                     "--......--",
                                     "--......--",
                                     "----------",
                                 }));
    EXPECT_EQ(difference(filled(10, 8, 255), mask), "") << "rectangles leave the working mask alone";
}

TEST(PolygonRaster, ThreePointsFillTheTriangle)
{
    // The plane starts at 3, which to_text shows as '?', so the '-' pixels below prove that old
    // content is reset to 127 and not just drawn over.
    plane polygons = filled(8, 8, 3);
    plane mask = filled(8, 8, 0);
    vel::polygon_raster raster;
    const polygon_list list = {mask_polygon{{{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}}, true}};
    raster.update(list, QSize(8, 8), polygons, access(mask));
    // Row y holds 8 - y pixels, from 7 in row 1 down to 1 in row 7. Row 0 stays empty because
    // filling starts below the top edge.
    EXPECT_EQ(to_text(polygons), (std::vector<std::string>{
                                     "--------",
                                     "#######-",
                                     "######--",
                                     "#####---",
                                     "####----",
                                     "###-----",
                                     "##------",
                                     "#-------",
                                 }));
}

TEST(PolygonRaster, AnUnchangedListIsNotRedrawn)
{
    plane polygons;
    plane mask = filled(6, 6, 0);
    vel::polygon_raster raster;
    polygon_list list = {mask_polygon{{{0.0f, 0.0f}, {0.5f, 0.5f}}, true}};
    ASSERT_TRUE(raster.update(list, QSize(6, 6), polygons, access(mask)));
    set(polygons, 5, 5, 42);
    // The 42 lies outside the rectangle, whose lower right corner is (3, 3), so it survives only
    // as long as the plane is not reset.
    EXPECT_FALSE(raster.update(list, QSize(6, 6), polygons, access(mask)));
    EXPECT_EQ(at(polygons, 5, 5), 42);

    // The new value moves the corner by less than a millionth of a pixel, so the change must be
    // found in the coordinates and not in the pixels they land on.
    list[0].points[1].first = 0.5000001f;  // any change of a coordinate redraws
    EXPECT_TRUE(raster.update(list, QSize(6, 6), polygons, access(mask)));
    EXPECT_EQ(at(polygons, 5, 5), 127);

    EXPECT_TRUE(raster.update(list, QSize(7, 6), polygons, access(mask))) << "a new photo size redraws";
    EXPECT_EQ(polygons.size(), QSize(7, 6));
}

TEST(PolygonRaster, HugeCoordinatesFromAFileStayInTheEditingRange)
{
    plane polygons;
    plane mask = filled(6, 6, 0);
    vel::polygon_raster raster;
    const float huge = std::numeric_limits<float>::max();
    // Scaling the largest float by the photo size overflows, and turning NaN or infinity into an
    // int is undefined, so such values have to be bounded before they become pixel positions.
    const polygon_list list = {
        mask_polygon{{{-huge, -huge}, {huge, huge}}, true},
        mask_polygon{{{std::numeric_limits<float>::quiet_NaN(), 0.5f}}, false},
        mask_polygon{{{huge, 0.5f}}, false},
    };
    raster.update(list, QSize(6, 6), polygons, access(mask));
    // Row 0 is filled here, unlike in the triangle, because the top edge lies above the photo.
    EXPECT_EQ(difference(filled(6, 6, 255), polygons), "") << "the rectangle covers the photo, the fills miss it";
}

TEST(BucketFill, FillsTheAreaAroundAHole)
{
    // The seed's area is everything that is not 255 and 4-connected to it;
    // the ring of 255 keeps the hole inside apart.
    plane mask = from_text({
        "......",
        ".###..",
        ".#.#..",
        ".###..",
        "......",
        "....#.",
    });
    plane polygons = filled(6, 6, 127);
    vel::bucket_fill fill;
    // Of 36 pixels, 8 belong to the ring, 1 is the hole and 1 is the lone 255 at (4, 5), which
    // leaves 26.
    EXPECT_EQ(fill(access(mask), access(polygons), QPoint(0, 0), 255), 26);
    EXPECT_EQ(to_text(mask), (std::vector<std::string>{
                                 "######",
                                 "######",
                                 "##.###",
                                 "######",
                                 "######",
                                 "######",
                             }));
    // The second plane receives 255 only where the fill went; the ring, the hole and (4, 5) keep
    // their 127.
    EXPECT_EQ(to_text(polygons), (std::vector<std::string>{
                                     "######",
                                     "#---##",
                                     "#---##",
                                     "#---##",
                                     "######",
                                     "####-#",
                                 }));
}

TEST(BucketFill, SeedsThatFillNothing)
{
    plane mask = from_text({"..#", "..#", "###"});
    const plane before = mask;
    vel::bucket_fill fill;
    // (2, 0) lies on a pixel that is already 255, the others one step outside each edge. They
    // share one mask, so a stray write would show at once.
    for (const QPoint seed : {QPoint(2, 0), QPoint(-1, 0), QPoint(3, 0), QPoint(0, 3), QPoint(0, -1)})
    {
        // The second plane is optional: an empty access means only the mask is filled.
        EXPECT_EQ(fill(access(mask), zev::image_access_w8{}, seed, 255), 0) << seed.x() << "," << seed.y();
        EXPECT_EQ(difference(before, mask), "");
    }
}

TEST(BucketFill, AgreesWithAPlainFloodFillOnRandomMasks)
{
    for (unsigned seed = 1; seed <= 20; ++seed)
    {
        plane mask = random_plane(23, 19, seed);
        // Bytes above 140 become walls of 255, about two pixels in five, and the rest become one
        // open value. That leaves ragged areas with many dead ends.
        for (int y = 0; y < 19; ++y)
            for (int x = 0; x < 23; ++x)
                set(mask, x, y, at(mask, x, y) > 140 ? 255 : 9);
        // The reference: a pixel stack over 4-neighbours.
        plane expected = mask;
        // Both remainders keep the start inside the 23 x 19 plane: seed 3 gives (3, 2), seed 20
        // gives (20, 7).
        const QPoint start(static_cast<int>(seed % 23), static_cast<int>(seed * 7 % 19));
        std::vector<QPoint> stack;
        // A start on a wall leaves the stack empty and the count 0, which the tested fill must
        // match.
        if (at(expected, start.x(), start.y()) != 255)
            stack.push_back(start);
        int64_t count = 0;
        while (!stack.empty())
        {
            // A pixel can be pushed by several neighbours. The check comes after the pop, when a
            // filled pixel already reads 255, so each is counted once.
            const QPoint p = stack.back();
            stack.pop_back();
            if (p.x() < 0 || p.y() < 0 || p.x() >= 23 || p.y() >= 19 || at(expected, p.x(), p.y()) == 255)
                continue;
            set(expected, p.x(), p.y(), 255);
            ++count;
            stack.insert(stack.end(), {p + QPoint(1, 0), p - QPoint(1, 0), p + QPoint(0, 1), p - QPoint(0, 1)});
        }
        vel::bucket_fill fill;
        EXPECT_EQ(fill(access(mask), zev::image_access_w8{}, start, 255), count);
        EXPECT_EQ(difference(expected, mask), "") << "seed " << seed;
    }
}

TEST(PolygonRaster, BucketFillsSeeEarlierFillsButNotPolygons)
{
    // A black rectangle over the left half, then a white fill from the left
    // edge: the fill runs under the rectangle through the working mask.
    plane polygons;
    plane mask = from_text({"....#...", "....#...", "....#..."});
    vel::polygon_raster raster;
    const polygon_list list = {
        mask_polygon{{{0.0f, 0.0f}, {0.5f, 1.0f}}, false},
        mask_polygon{{{0.0f, 0.0f}}, true},
    };
    raster.update(list, QSize(8, 3), polygons, access(mask));
    // The fill comes second in the list, so its white replaces the black rectangle, and it stops
    // at the column of 255.
    EXPECT_EQ(to_text(polygons), (std::vector<std::string>{"####----", "####----", "####----"}));
    // Column 4 was 255 from the start and the fill adds columns 0 to 3; columns 5 to 7 are cut off
    // and stay 0.
    EXPECT_EQ(to_text(mask), (std::vector<std::string>{"#####...", "#####...", "#####..."}));
}
}  // namespace
