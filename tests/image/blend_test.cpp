/*
 * Checks the alpha blend of one image over another against worked numbers and against slow_blend,
 * a plain integer version of the formula. Single pixels go through blend_one; the larger tests
 * blend images from random_image and compare single pixels or the whole byte content. The other
 * tests cover what surrounds the formula: top and output brought to the bottom's size, equal bytes
 * for one band and five, and an exception that leaves the output as it was.
 */
#include <vector>

#include <gtest/gtest.h>

#include "image_ops_fixture.h"
#include "toolkit/core/exception.h"
#include "toolkit/image/blend.h"

using namespace image_ops_test;

namespace
{
using argb = zev::pixel_argb;

freeimage one_pixel(uint32_t value)
{
    return freeimage(zev::image_freeimage(1, 1, argb(value)));
}

// The blend formula, pixel by pixel.
uint32_t slow_blend(argb b, argb t)
{
    // Only the top's alpha weights the colours; the bottom's alpha counts in the result's alpha
    // alone, so a bottom of alpha 0 still lends its colour. Red 30 under 50 at alpha 128 gives (30
    // * 127 + 50 * 128) / 255 = 40, the division cutting off the rest.
    const int a = t.alpha;
    auto mix = [a](int under, int over) { return (under * (255 - a) + over * a) / 255; };
    // What the two layers let through is multiplied: alpha 128 over 128 gives 127 * 127 / 255 =
    // 63, and 255 - 63 = 192.
    const int alpha = 255 - ((255 - b.alpha) * (255 - a)) / 255;
    return argb::from_rgba(uint8_t(mix(b.red, t.red)), uint8_t(mix(b.green, t.green)), uint8_t(mix(b.blue, t.blue)),
                           uint8_t(alpha))
        .argb();
}

uint32_t blend_one(uint32_t bottom, uint32_t top)
{
    freeimage b = one_pixel(bottom);
    freeimage t = one_pixel(top);
    freeimage out;
    zev::image_blend_alpha<zev::image_freeimage, zev::image_freeimage, zev::image_freeimage, zev::policy_alpha_mul>(
        b, t, out);
    return out.impl.get(0, 0).argb();
}
}  // namespace

TEST(BlendAlpha, WorkedNumbers)
{
    struct blend_case
    {
        argb bottom, top, expected;
    };
    const blend_case cases[] = {
        {argb::from_rgba(70, 60, 50, 200), argb::from_rgba(9, 9, 9, 0), argb::from_rgba(70, 60, 50, 200)},
        {argb::from_rgba(70, 60, 50, 200), argb::from_rgba(3, 2, 1, 255), argb::from_rgba(3, 2, 1, 255)},
        {argb::from_rgba(0, 0, 0, 255), argb::from_rgba(255, 255, 255, 128), argb::from_rgba(128, 128, 128, 255)},
        {argb::from_rgba(255, 255, 255, 255), argb::from_rgba(0, 0, 0, 128), argb::from_rgba(127, 127, 127, 255)},
        {argb::from_rgba(1, 1, 1, 128), argb::from_rgba(1, 1, 1, 128), argb::from_rgba(1, 1, 1, 192)},
        {argb::from_rgba(1, 1, 1, 0), argb::from_rgba(1, 1, 1, 0), argb::from_rgba(1, 1, 1, 0)},
        {argb::from_rgba(30, 20, 10, 0), argb::from_rgba(50, 100, 200, 128), argb::from_rgba(40, 60, 105, 128)},
    };
    for (const blend_case& c : cases)
        EXPECT_EQ(blend_one(c.bottom.argb(), c.top.argb()), c.expected.argb())
            << std::hex << c.bottom.argb() << " under " << c.top.argb();
}

TEST(BlendAlpha, MatchesTheFormulaOnRandomImages)
{
    for (int width : {1, 3, 4, 5, 37})
    {
        freeimage bottom = random_image<freeimage>(width, 7, 1);
        freeimage top = random_image<freeimage>(width, 7, 2);
        crossbreed out;
        zev::image_blend_alpha<zev::image_freeimage, zev::image_freeimage, zev::image_crossbreed,
                               zev::policy_alpha_mul>(bottom, top, out);
        // Stops the test before the loops read pixels the output may not have.
        ASSERT_EQ(out.size(), bottom.size());
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < width; ++x)
                ASSERT_EQ(out.impl.pixel(x, y), slow_blend(bottom.impl.get(x, y), top.impl.get(x, y)))
                    << width << ": " << x << "," << y;
    }
}

TEST(BlendAlpha, ResizesTopAndOutput)
{
    freeimage bottom = random_image<freeimage>(20, 10, 3);
    freeimage top = random_image<freeimage>(7, 7, 4);
    crossbreed out = random_image<crossbreed>(3, 3, 5);
    zev::image_blend_alpha<zev::image_freeimage, zev::image_freeimage, zev::image_crossbreed, zev::policy_alpha_mul>(
        bottom, top, out);
    EXPECT_EQ(top.size(), QSize(20, 10));
    EXPECT_EQ(out.size(), QSize(20, 10));
    // The top is read after the call, so the expected value uses the pixels it was resized to;
    // (19, 9) lies outside the 7 x 7 it started with.
    EXPECT_EQ(out.impl.pixel(19, 9), slow_blend(bottom.impl.get(19, 9), top.impl.get(19, 9)));
}

TEST(BlendAlpha, SameResultWithOneAndSeveralBands)
{
    freeimage bottom = random_image<freeimage>(61, 43, 6);
    freeimage top = random_image<freeimage>(61, 43, 7);
    freeimage one, many;
    {
        // The block ends this band_count before the next one is made, so the two never overlap.
        band_count count(1);
        zev::image_blend_alpha<zev::image_freeimage, zev::image_freeimage, zev::image_freeimage,
                               zev::policy_alpha_mul>(bottom, top, one);
    }
    band_count count(5);
    zev::image_blend_alpha<zev::image_freeimage, zev::image_freeimage, zev::image_freeimage, zev::policy_alpha_mul>(
        bottom, top, many);
    EXPECT_EQ(pixel_bytes(one), pixel_bytes(many));
}

TEST(BlendAlpha, RefusesOtherDepthsBeforeChangingAnything)
{
    freeimage bottom = random_image<freeimage>(6, 6, 8);
    // One byte a pixel. Neither this 3 x 3 image nor the 2 x 2 output has the bottom's size, so a
    // resize done ahead of the depth check would show below.
    freeimage grey_top(3, 3, 1);
    crossbreed out = random_image<crossbreed>(2, 2, 9);
    const std::vector<unsigned char> before = pixel_bytes(out);
    EXPECT_THROW((zev::image_blend_alpha<zev::image_freeimage, zev::image_freeimage, zev::image_crossbreed,
                                         zev::policy_alpha_mul>(bottom, grey_top, out)),
                 zev::exception);
    EXPECT_EQ(grey_top.size(), QSize(3, 3));
    EXPECT_EQ(pixel_bytes(out), before);

    freeimage empty_bottom;
    freeimage top = random_image<freeimage>(3, 3, 10);
    EXPECT_THROW((zev::image_blend_alpha<zev::image_freeimage, zev::image_freeimage, zev::image_crossbreed,
                                         zev::policy_alpha_mul>(empty_bottom, top, out)),
                 zev::exception);
}
