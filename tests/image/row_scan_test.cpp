/*
 * Pins down the slant measurement and the outlier-resistant mean with numbers that can be checked
 * by hand. bar draws a lit stripe of known lean, and the angle tests compare the measured angle
 * with the arctangent of its shift per row; pictures in which no pixel counts as set must give 0.
 */
#include <vector>

#include <gtest/gtest.h>

#include "image_ops_fixture.h"
#include "toolkit/image/row_scan.h"

using namespace image_ops_test;

namespace
{
// A bar 6 pixels wide whose left edge is at start + shift * y.
simple1 bar(int width, int height, int start, float shift)
{
    simple1 image(width, height, true);
    for (int y = 0; y < height; ++y)
    {
        const int left = start + static_cast<int>(shift * y);
        for (int x = std::max(0, left); x < std::min(width, left + 6); ++x)
            image.row(y)[x][0] = 255;
    }
    return image;
}
}  // namespace

TEST(InterquartileMean, MiddleHalfAndSmallCounts)
{
    std::vector<float> values{4, 1, 3, 2, 100, 0, 5, 6};
    // The middle half of the sorted values is 2, 3, 4, 5 with mean 3.5; the plain mean would be
    // 15.125 because of the 100. The vector is sorted in place, as the next check shows, so a
    // caller loses its order.
    EXPECT_FLOAT_EQ(zev::interquartile_mean(values), 3.5f);
    EXPECT_EQ(values, (std::vector<float>{0, 1, 2, 3, 4, 5, 6, 100}));
    std::vector<float> seven{7, 6, 5, 4, 3, 2, 1};
    EXPECT_FLOAT_EQ(zev::interquartile_mean(seven), 2.5f);
    std::vector<float> three{1, 2, 6};
    // Three values are averaged whole, (1 + 2 + 6) / 3, and an empty list gives 0 instead of a
    // division by zero.
    EXPECT_FLOAT_EQ(zev::interquartile_mean(three), 3.0f);
    std::vector<float> none;
    EXPECT_EQ(zev::interquartile_mean(none), 0.0f);
}

TEST(CentreLineAngle, LeanOfBars)
{
    EXPECT_FLOAT_EQ(bar(100, 100, 40, 0).centre_line_angle(), 0.0f);
    EXPECT_NEAR(bar(200, 120, 10, 1.0f).centre_line_angle(), 45.0f, 1e-4);
    EXPECT_NEAR(bar(200, 120, 150, -1.0f).centre_line_angle(), -45.0f, 1e-4);
    EXPECT_EQ(simple1(50, 50, true).centre_line_angle(), 0.0f);
    // Two sampled rows only: one slope, its plain value.
    EXPECT_NEAR(bar(100, 20, 10, 1.0f).centre_line_angle(), 45.0f, 1e-4);
}

TEST(CentreLineAngle, RectangleAndRightColumn)
{
    simple1 image(30, 100, true);
    for (int y = 0; y < 100; ++y)
        image.row(y)[19][0] = 255;
    // A QRect made from two corner points includes both, so its right edge is column 19, the lit
    // one.
    EXPECT_EQ(image.centre_line_angle(QRect(QPoint(0, 0), QPoint(19, 99))), 0.0f);
    simple1 lean = bar(200, 120, 10, 1.0f);
    EXPECT_NEAR(lean.centre_line_angle(QRect(0, 0, 200, 60)), 45.0f, 1e-4);
}

TEST(CentreLineAngle, WhatCountsAsSetByKind)
{
    // First three bytes summing to 386: set only for the simple four-channel kind.
    simple4 four(40, 40, true);
    simple3 three(40, 40);
    crossbreed qt(40, 40);
    qt.impl.fill(0u);
    std::fill_n(reinterpret_cast<unsigned char*>(three.impl.data), 40 * 40 * 3, 0);
    for (int y = 0; y < 40; ++y)
    {
        // One column every two rows is a slope of 0.5, whose arctangent is 26.565 degrees.
        const int x = 5 + y / 2;
        four.row(y)[x] = zev::pixel<4>{{128, 129, 129, 0}};
        three.row(y)[x] = zev::pixel<3>{{128, 129, 129}};
        qt.impl.setPixel(x, y, 0x00818180u);
    }
    EXPECT_NEAR(four.centre_line_angle(), 26.565f, 1e-2);
    EXPECT_EQ(three.centre_line_angle(), 0.0f);
    EXPECT_EQ(qt.centre_line_angle(), 0.0f);
}
