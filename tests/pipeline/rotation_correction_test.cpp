#include "src/pipeline/rotation_correction.h"

#include <cmath>

#include <gtest/gtest.h>

#include "tests/pipeline/plane_fixture.h"

namespace
{
using namespace plane_test;

// A bar 40 pixels wide whose centre moves right by slope per row.
plane leaning_bar(int width, int height, double slope)
{
    plane mask = filled(width, height, 0);
    for (int y = 0; y < height; ++y)
    {
        const int left = 20 + static_cast<int>(std::lround(slope * y));
        for (int x = left; x < left + 40 && x < width; ++x)
            set(mask, x, y, 255);
    }
    return mask;
}

TEST(RotationCorrection, ABarWithSlopeATenthLeansByItsArcTangent)
{
    const plane mask = leaning_bar(200, 1000, 0.1);
    const std::optional<float> lean = vel::subject_lean(access(mask), QRect(QPoint(0, 0), QPoint(199, 999)));
    ASSERT_TRUE(lean.has_value());
    EXPECT_NEAR(*lean, std::atan(0.1) * 180.0 / 3.141592653589793, 1e-4);
}

TEST(RotationCorrection, FewRowsGiveAPlainMeanOrNoLean)
{
    struct row
    {
        int height;
        bool lean;  // at least two sampled rows hold the subject
    };
    // Sampled rows 1, 101, 201, ... while below height - 2.
    for (const row& r : {row{3, false}, row{103, false}, row{104, true}, row{204, true}, row{304, true}})
    {
        const plane mask = leaning_bar(200, r.height, 0.1);
        const auto lean = vel::subject_lean(access(mask), QRect(QPoint(0, 0), QPoint(199, r.height - 1)));
        ASSERT_EQ(lean.has_value(), r.lean) << r.height;
        if (lean)
        {
            EXPECT_TRUE(std::isfinite(*lean));
            EXPECT_NEAR(*lean, std::atan(0.1) * 180.0 / 3.141592653589793, 1e-4) << r.height;
        }
    }
}

TEST(RotationCorrection, AnEmptyMaskHasNoLean)
{
    const plane mask = filled(100, 400, 0);
    EXPECT_FALSE(vel::subject_lean(access(mask), QRect(QPoint(0, 0), QPoint(99, 399))).has_value());
    EXPECT_FALSE(vel::subject_lean(zev::image_access_w8{}, QRect(0, 0, 10, 10)).has_value());
}

TEST(RotationCorrection, TheBorderIsBroughtIntoThePhoto)
{
    EXPECT_EQ(vel::clamped_border(QRect(QPoint(-5, 3), QPoint(120, 90)), 100, 50),
              QRect(QPoint(0, 3), QPoint(99, 49)));
    EXPECT_EQ(vel::clamped_border(QRect(), 100, 50), QRect(QPoint(0, 0), QPoint(0, 0)));
}

// The bounds of the non-zero pixels of mask; null when it has none.
QRect non_zero_bounds(const plane& mask)
{
    QRect bounds;
    for (int y = 0; y < mask.height(); ++y)
        for (int x = 0; x < mask.width(); ++x)
            if (at(mask, x, y) != 0)
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

// A box found in the photo turned as the working photo is, carried back to
// the unturned photo, holds the subject there, centred on it.
TEST(RotationCorrection, AnUnturnedBorderHoldsTheSubjectOfTheUnturnedPhoto)
{
    plane mask = filled(300, 200, 0);
    const QRect subject(QPoint(200, 30), QPoint(239, 59));  // off the centre
    for (int y = subject.top(); y <= subject.bottom(); ++y)
        for (int x = subject.left(); x <= subject.right(); ++x)
            set(mask, x, y, 255);
    for (const float degrees : {10.0f, -25.0f, 40.0f})
    {
        SCOPED_TRACE(degrees);
        const QRect turned = non_zero_bounds(mask.rotated(degrees, false));
        ASSERT_FALSE(turned.isNull());
        const QRect back = vel::unturned_border(turned, degrees, 300, 200);
        EXPECT_TRUE(back.contains(subject)) << back.left() << "," << back.top() << " " << back.right() << ","
                                            << back.bottom();
        EXPECT_LE((back.center() - subject.center()).manhattanLength(), 3) << "around the subject";
    }
    EXPECT_EQ(vel::unturned_border(subject, 0, 300, 200), subject);
    EXPECT_TRUE(vel::unturned_border(QRect(), 10, 300, 200).isNull());
}
}  // namespace
