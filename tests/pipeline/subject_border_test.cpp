/*
 * Checks how vel::find_subject combines the mask, brush and stain planes into the bounds and
 * extreme points of the subject, and how the crop, the shift and the fast mode narrow the pixels
 * it looks at. Most cases start from a planes object that holds no subject, set a few pixels and
 * call its find. The last two cases need no planes: one covers the rule for when a new border
 * search is due, the other the automatic crop computed from a size.
 */
#include "src/pipeline/subject_border.h"

#include <cmath>

#include <gtest/gtest.h>

#include "src/pipeline/mask_shrink.h"
#include "tests/pipeline/plane_fixture.h"

namespace
{
using namespace plane_test;
using std::chrono::microseconds;

// The three inputs of one search, all of the same size. A mask of 0 with brush and stain at 127
// holds no subject, so a test finds only what it sets itself.
struct planes
{
    plane mask;
    plane brush;
    plane stain;

    planes(int width, int height)
        : mask(filled(width, height, 0)), brush(filled(width, height, 127)), stain(filled(width, height, 127))
    {
    }

    // Here fast comes before the shifts, while find_subject takes it last. bool and int convert to
    // each other silently, so swapped arguments would still compile.
    vel::subject_search find(const QRectF& crop, bool fast = false, int shift_x = 0, int shift_y = 0) const
    {
        return vel::find_subject(access(mask), access(brush), access(stain), crop, shift_x, shift_y, fast);
    }
};

TEST(SubjectBorder, FindsBoundsAndExtremePoints)
{
    planes p(20, 12);
    set(p.mask, 5, 3, 1);
    set(p.mask, 9, 3, 1);
    set(p.mask, 2, 6, 200);
    set(p.mask, 2, 7, 200);
    set(p.mask, 17, 8, 9);
    set(p.mask, 6, 10, 9);
    set(p.mask, 11, 10, 9);
    const vel::subject_search found = p.find(QRectF(0, 0, 20, 12));
    ASSERT_TRUE(found.found);
    // Both corner points belong to a QRect built this way, so these bounds are 16 pixels wide and
    // 8 high.
    EXPECT_EQ(found.bounds, QRect(QPoint(2, 3), QPoint(17, 10)));
    EXPECT_EQ(found.extremes.leftmost, QPoint(2, 6)) << "the first met in row order";
    EXPECT_EQ(found.extremes.rightmost, QPoint(17, 8));
    EXPECT_EQ(found.extremes.topmost, QPoint(5, 3));
    // The lowest row wins, but within it the first pixel does: (6, 10) and not (11, 10).
    EXPECT_EQ(found.extremes.bottommost, QPoint(6, 10));
}

TEST(SubjectBorder, TheBandCountDoesNotChangeTheResult)
{
    planes p(61, 97);
    p.mask = random_plane(61, 97, 4);
    // Thins the noise to a few pixels of value 1. A dense mask would touch all four edges, and its
    // bounds would hardly depend on how the results of the bands are joined.
    for (int y = 0; y < 97; ++y)
        for (int x = 0; x < 61; ++x)
            set(p.mask, x, y, at(p.mask, x, y) > 250 && (x + y) % 7 == 0 ? 1 : 0);
    vel::subject_search one;
    {
        // The block ends the life of this band_count before the loop creates the next one.
        band_count bands(1);
        one = p.find(QRectF(0, 0, 61, 97));
    }
    for (const int count : {2, 5, 13})
    {
        band_count bands(count);
        const vel::subject_search many = p.find(QRectF(0, 0, 61, 97));
        EXPECT_EQ(many.bounds, one.bounds) << count;
        EXPECT_TRUE(many.extremes == one.extremes) << count;
    }
}

TEST(SubjectBorder, BrushAndStainOffsetsDecideWithoutClamping)
{
    struct row
    {
        unsigned char mask, brush, stain;
        bool subject;
    };
    // With 127 in both other planes any mask above 0 is subject. A brush of 0 cancels a mask of
    // 255, a stain of 255 brings it back, and a brush of 128, one step above neutral, is enough to
    // make an empty mask pixel subject.
    const row rows[] = {
        {0, 127, 127, false}, {1, 127, 127, true},  {255, 0, 127, false}, {0, 255, 127, true},
        {255, 0, 255, true},  {200, 126, 127, true}, {0, 128, 127, true},  {255, 0, 0, false},
    };
    for (const row& r : rows)
    {
        planes p(5, 5);
        set(p.mask, 2, 2, r.mask);
        set(p.brush, 2, 2, r.brush);
        set(p.stain, 2, 2, r.stain);
        EXPECT_EQ(p.find(QRectF(0, 0, 5, 5)).found, r.subject)
            << int(r.mask) << " " << int(r.brush) << " " << int(r.stain);
    }
}

TEST(SubjectBorder, TheCropAndTheShiftLimitTheSearch)
{
    planes p(30, 30);
    set(p.mask, 4, 4, 255);
    set(p.mask, 20, 20, 255);
    EXPECT_EQ(p.find(QRectF(10, 10, 10, 10)).bounds, QRect(20, 20, 1, 1)) << "last row and column included";
    // The far side is not rounded up: 10 + 9.9 = 19.9 does not reach row and column 20, although
    // the near side is rounded.
    EXPECT_FALSE(p.find(QRectF(10, 10, 9.9, 9.9)).found);
    EXPECT_FALSE(p.find(QRectF(4.5, 4.5, 1, 1)).found) << "halves round away from zero";
    EXPECT_FALSE(p.find(QRectF(4.6, 4.6, 1, 1)).found) << "4.6 rounds up to 5";
    EXPECT_TRUE(p.find(QRectF(4.4, 4.4, 1, 1)).found);
    // The shift is subtracted from the crop: 14 - 10 = 4, so the search starts right at the pixel
    // (4, 4) and ends before (20, 20). The bounds are in mask coordinates.
    EXPECT_EQ(p.find(QRectF(14, 14, 10, 10), false, 10, 10).bounds, QRect(4, 4, 1, 1));
    EXPECT_FALSE(p.find(QRectF(0, 0, 30, 30), false, 1 << 30, 0).found);
    // These edges do not fit an int, and converting such a double is undefined in C++, so they
    // have to be limited to the plane first. A NaN edge must end in no subject.
    EXPECT_TRUE(p.find(QRectF(-1e30, -1e30, 1e31, 1e31)).found);
    EXPECT_FALSE(p.find(QRectF(std::nan(""), 0, 30, 30)).found);
}

TEST(SubjectBorder, TheFastSearchVisitsEveryTenthRowAndColumn)
{
    struct row
    {
        QPoint pixel;
        bool found;
    };
    // The crop starts at (3, 2); sampled rows 2, 12, 22, columns 3, 13, 23.
    for (const row& r : {row{{13, 12}, true}, row{{13, 13}, false}, row{{14, 12}, false}, row{{23, 22}, true},
                         row{{3, 2}, true}})
    {
        planes p(40, 40);
        set(p.mask, r.pixel.x(), r.pixel.y(), 255);
        // A pixel has to lie on a visited row and a visited column: (13, 13) misses the row, (14,
        // 12) the column.
        EXPECT_EQ(p.find(QRectF(3, 2, 30, 30), true).found, r.found) << r.pixel.x() << "," << r.pixel.y();
        EXPECT_TRUE(p.find(QRectF(3, 2, 30, 30), false).found) << "the full search finds every pixel";
    }
    // The fast search stops before the crop's last column, the full one does not.
    planes p(40, 40);
    set(p.mask, 33, 2, 255);
    // Column 33 = 3 + 3 * 10 is on the grid of tens, so it is the excluded end that hides the
    // pixel, not the step.
    EXPECT_FALSE(p.find(QRectF(3, 2, 30, 30), true).found);
    EXPECT_TRUE(p.find(QRectF(3, 2, 30, 30), false).found);
}

TEST(SubjectBorder, NoSubjectFindsNothing)
{
    const planes p(12, 12);
    const vel::subject_search found = p.find(QRectF(0, 0, 12, 12));
    EXPECT_FALSE(found.found);
    // (-1, -1) lies outside every plane, whereas a default QPoint is (0, 0) and would look like a
    // real pixel.
    EXPECT_EQ(found.extremes.leftmost, QPoint(-1, -1));
    EXPECT_EQ(found.extremes.bottommost, QPoint(-1, -1));
}

TEST(SubjectBorder, PlanesOfDifferentSizesFindNothing)
{
    planes p(12, 12);
    // Every mask pixel would be subject, so finding nothing can only come from the stain plane
    // being one row shorter.
    p.mask = filled(12, 12, 255);
    p.stain = filled(12, 11, 127);
    EXPECT_FALSE(p.find(QRectF(0, 0, 12, 12)).found);
}

TEST(SubjectBorder, TheTenthOfASecondRule)
{
    using clock = std::chrono::steady_clock;
    // A fixed time point keeps the result independent of the real clock.
    const clock::time_point end{microseconds(5000000)};
    struct row
    {
        bool fast, force, first;
        int64_t later;  // microseconds after the last end
        bool due;
    };
    // The wait of 100000 microseconds is inclusive, and 99999 is one too few. Each of the three
    // flags alone makes the search due with no wait at all.
    const row rows[] = {
        {false, false, false, 99999, false}, {false, false, false, 100000, true}, {false, false, true, 0, true},
        {true, false, false, 0, true},       {false, true, false, 0, true},
    };
    for (const row& r : rows)
        EXPECT_EQ(vel::border_search_due(r.fast, r.force, r.first, end, end + microseconds(r.later)), r.due)
            << r.fast << r.force << r.first << " " << r.later;
}

TEST(MaskShrink, AutomaticCropTable)
{
    // The margins need not be equal: 46 on the left leaves 500 - 46 - 407 = 47 on the right. A 2 x
    // 2 photo keeps its whole area, and an empty size gives an empty crop.
    EXPECT_EQ(vel::automatic_crop(QSize(500, 500)), QRectF(46, 46, 407, 407));
    EXPECT_EQ(vel::automatic_crop(QSize(2, 2)), QRectF(0, 0, 2, 2));
    EXPECT_EQ(vel::automatic_crop(QSize(4000, 3000)), QRectF(403, 301, 3186, 2392));
    EXPECT_EQ(vel::automatic_crop(QSize(0, 0)), QRectF(0, 0, 0, 0));
}
}  // namespace
