/*
 * Checks how a plane of offset bytes is merged into a mask, from the rule for one pixel through
 * the row kernel to the polygon and stain merges of whole planes. An offset of 127 leaves the mask
 * alone, higher bytes raise it and lower ones reduce it. The kernel is compared with a second,
 * plainly written copy of the rule, the plane merges with constant or unchanged planes. Merging
 * writes into the mask itself, so the expected values must come from a copy or from constants.
 */
#include "src/pipeline/mask_merge.h"

#include <gtest/gtest.h>

#include "src/pipeline/mask_kernels.h"
#include "src/pipeline/mask_offset.h"
#include "tests/pipeline/plane_fixture.h"

namespace
{
using namespace plane_test;

// The rule written out: m + 2 (v - 127) - 1 unless v is 127, clamped.
unsigned char merged_reference(unsigned char m, unsigned char v)
{
    // Without this case the formula below would turn an untouched pixel into m - 1.
    if (v == 127)
        return m;
    // Computed as int because the sum runs from -255 to 510; a cast without the clamp would wrap
    // 510 to 254.
    const int moved = m + 2 * (v - 127) - 1;
    return static_cast<unsigned char>(moved < 0 ? 0 : moved > 255 ? 255 : moved);
}

TEST(MaskOffset, RuleTable)
{
    struct row
    {
        unsigned char mask, offset, expected;
    };
    const row rows[] = {
        {0, 127, 0},     {200, 127, 200}, {255, 127, 255},  // untouched
        {0, 255, 255},   {100, 255, 255},                  // opaque
        {255, 0, 0},     {100, 0, 0},                      // transparent
        {100, 128, 101}, {100, 126, 97},                   // +1 and -3
        {1, 126, 0},     {254, 128, 255},                  // clamped
    };
    for (const row& r : rows)
        EXPECT_EQ(int(vel::offset_merged(r.mask, r.offset)), int(r.expected))
            << int(r.mask) << " with " << int(r.offset);
}

TEST(MaskMerge, BothBuildsEqualTheRuleOnRandomRows)
{
    for (const bool baseline : {true, false})
    {
        // Named so that it lives for the whole pass; an unnamed temporary would be gone before the
        // first merge.
        force_baseline forced(baseline);
        // Lengths just below and above 16 and 32, plus 257, leave remainders after whole vectors
        // of either size.
        for (const int width : {1, 15, 17, 31, 33, 257})
        {
            plane mask = random_plane(width, 1, 11 + width);
            const plane offsets = random_plane(width, 1, 23 + width);
            plane expected = mask;
            for (int x = 0; x < width; ++x)
                set(expected, x, 0, merged_reference(at(mask, x, 0), at(offsets, x, 0)));
            vel::mask_kernels::merge_offset_row(&mask.impl.row(0)[0][0], &offsets.impl.row(0)[0][0], width);
            EXPECT_EQ(difference(expected, mask), "") << "width " << width << (baseline ? " baseline" : " avx2");
        }
    }
}

TEST(MaskMerge, PlaneValuesOfAWholePlane)
{
    struct row
    {
        unsigned char offset;
        int expected;  // -1: the mask unchanged
    };
    // 255 adds 2 * 128 - 1 = 255 and 0 takes away 255, so either one settles the result whatever
    // the random mask holds.
    for (const row& r : {row{127, -1}, row{255, 255}, row{0, 0}})
    {
        const plane original = random_plane(37, 29, 5);
        plane mask = original;
        vel::merge_polygon_plane(QRect(0, 0, 37, 29), access(filled(37, 29, r.offset)), access(mask));
        const plane expected = r.expected < 0 ? original : filled(37, 29, static_cast<unsigned char>(r.expected));
        EXPECT_EQ(difference(expected, mask), "") << "offset " << int(r.offset);
    }
}

TEST(MaskMerge, PolygonMergeNeedsARealRegion)
{
    // In turn: a negative left edge, one column, one row, and the null rectangle. QRect built from
    // two points includes both corners.
    for (const QRect region : {QRect(QPoint(-1, 0), QPoint(5, 5)), QRect(QPoint(0, 0), QPoint(0, 5)),
                               QRect(QPoint(0, 0), QPoint(5, 0)), QRect()})
    {
        plane mask = filled(8, 8, 100);
        vel::merge_polygon_plane(region, access(filled(8, 8, 255)), access(mask));
        EXPECT_EQ(difference(filled(8, 8, 100), mask), "") << region.x() << "," << region.y();
    }
    // A real region merges the whole plane, not only the region.
    plane mask = filled(8, 8, 100);
    vel::merge_polygon_plane(QRect(QPoint(0, 0), QPoint(1, 1)), access(filled(8, 8, 255)), access(mask));
    EXPECT_EQ(difference(filled(8, 8, 255), mask), "");
}

TEST(MaskMerge, StainMergeActsOnlyInsideTheRegionOnPlanesOfOneSize)
{
    plane mask = filled(9, 7, 100);
    // The corners are inclusive: columns 2 to 4 and rows 1 to 5.
    vel::merge_stain_plane(QRect(QPoint(2, 1), QPoint(4, 5)), access(filled(9, 7, 255)), access(mask));
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 9; ++x)
        {
            const bool inside = x >= 2 && x <= 4 && y >= 1 && y <= 5;
            EXPECT_EQ(int(at(mask, x, y)), inside ? 255 : 100) << x << "," << y;
        }

    plane other = filled(9, 7, 100);
    // Only the heights differ, 8 against 7, and that alone must stop the merge.
    vel::merge_stain_plane(QRect(0, 0, 9, 7), access(filled(9, 8, 255)), access(other));
    EXPECT_EQ(difference(filled(9, 7, 100), other), "") << "planes of two sizes";

    plane narrow = filled(2, 7, 100);
    vel::merge_stain_plane(QRect(0, 0, 2, 7), access(filled(2, 7, 255)), access(narrow));
    EXPECT_EQ(difference(filled(2, 7, 100), narrow), "") << "a mask 2 pixels wide";
}
}  // namespace
