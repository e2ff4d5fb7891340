/*
 * Pins down the whole-pixel results of two rectangle mappings. rotate_rect carries a rectangle of
 * an image into that image turned by quarter turns, and is checked against worked numbers and by
 * turning back to the start. fit_rotated_rect shrinks a rectangle about its centre until, turned
 * by an angle in degrees, it fits inside its old bounds.
 */
#include "toolkit/core/rect_mapping.h"

#include <gtest/gtest.h>

namespace
{
TEST(RotateRect, TheWholeImageGivesTheWholeTurnedImage)
{
    const QSize size(640, 480);
    for (int turns = -4; turns <= 8; ++turns)
    {
        const QRect turned = zev::rotate_rect(QRect(0, 0, 640, 480), turns, size);
        // The remainder of a negative number is negative in C++, so 4 is added before the second
        // one: -3 gives -3, then 1, an odd turn that swaps the sides.
        const bool sideways = ((turns % 4) + 4) % 4 % 2 == 1;
        EXPECT_EQ(turned, sideways ? QRect(0, 0, 480, 640) : QRect(0, 0, 640, 480)) << turns;
    }
}

TEST(RotateRect, Table)
{
    const QSize size(100, 50);
    const QRect rect(10, 5, 20, 10);  // L 0.1, T 0.1, W 0.2, H 0.2, R 0.7, B 0.7
    EXPECT_EQ(zev::rotate_rect(rect, 0, size), QRect(10, 5, 20, 10));
    // The turned image is 50 x 100. The bottom margin becomes the left one, 0.7 x 50 = 35, the
    // left margin becomes the top one, 0.1 x 100 = 10, and the sides swap.
    EXPECT_EQ(zev::rotate_rect(rect, 1, size), QRect(35, 10, 10, 20));
    EXPECT_EQ(zev::rotate_rect(rect, 2, size), QRect(70, 35, 20, 10));
    EXPECT_EQ(zev::rotate_rect(rect, 3, size), QRect(5, 70, 10, 20));
    EXPECT_EQ(zev::rotate_rect(rect, -1, size), zev::rotate_rect(rect, 3, size));
    EXPECT_EQ(zev::rotate_rect(rect, 4, size), zev::rotate_rect(rect, 0, size));
    EXPECT_EQ(zev::rotate_rect(rect, 5, size), zev::rotate_rect(rect, 1, size));
}

TEST(RotateRect, TurnedSizeScalesAndHalvesRoundAwayFromZero)
{
    // In 2 x 2, the top-left pixel; the turned image given as 3 x 3:
    // left 0.5 x 3 = 1.5 -> 2, width 0.5 x 3 = 1.5 -> 2.
    EXPECT_EQ(zev::rotate_rect(QRect(0, 0, 1, 1), 1, QSize(2, 2), QSize(3, 3)), QRect(2, 0, 2, 2));
    // Half turn ignores turned_size.
    EXPECT_EQ(zev::rotate_rect(QRect(0, 0, 1, 1), 2, QSize(2, 2), QSize(30, 30)), QRect(1, 1, 1, 1));
}

TEST(RotateRect, TurningFourTimesComesBack)
{
    const QSize size(300, 200);
    const QRect rect(31, 17, 90, 44);
    QRect turned = rect;
    QSize current = size;
    for (int i = 0; i < 4; ++i)
    {
        turned = zev::rotate_rect(turned, 1, current);
        // Each turn swaps the image's sides, so the next call must get the swapped size: 300 x
        // 200, then 200 x 300. After the first turn the rectangle is at 139, 31 and measures 44 x
        // 90.
        current.transpose();
    }
    EXPECT_EQ(turned, rect);
}

TEST(FitRotatedRect, ZeroDegreesGivesTheRectangleItself)
{
    EXPECT_EQ(zev::fit_rotated_rect(QRect(0, 0, 400, 200), 0.0f), QRect(0, 0, 400, 200));
    EXPECT_EQ(zev::fit_rotated_rect(QRect(0, 0, 33, 77), 0.0f), QRect(0, 0, 33, 77));
    EXPECT_EQ(zev::fit_rotated_rect(QRect(0, 0, 400, 200), 180.0f), QRect(0, 0, 400, 200));
}

TEST(FitRotatedRect, NinetyDegrees)
{
    // Turned, 400 x 200 stands 400 high in a height of 200, so the scale is 0.5. The result is the
    // 200 x 100 rectangle before turning, centred at (400 - 200) / 2 = 100 and (200 - 100) / 2 =
    // 50.
    EXPECT_EQ(zev::fit_rotated_rect(QRect(0, 0, 400, 200), 90.0f), QRect(100, 50, 200, 100));
    EXPECT_EQ(zev::fit_rotated_rect(QRect(0, 0, 400, 200), -90.0f), QRect(100, 50, 200, 100));
}

TEST(FitRotatedRect, FortyFiveDegreesOfASquare)
{
    // scale 1 / (sin + cos) = 0.7071: 70.71 -> 71 wide, at 50 - 35.36 = 14.64 -> 15.
    EXPECT_EQ(zev::fit_rotated_rect(QRect(0, 0, 100, 100), 45.0f), QRect(15, 15, 71, 71));
}
}  // namespace
