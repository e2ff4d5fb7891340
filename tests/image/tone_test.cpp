/*
 * Checks gamma, black and white adjustment, fill and invert on the image kinds of the fixture
 * against worked pixel values. Small helpers build one-row images of 8-bit or 16-bit channels,
 * read single words back and capture printed text. Alpha gets values of its own in the gamma and
 * adjustment tests, so that a tone change leaking into it shows. Operations that work in bands are
 * repeated under different band counts and must give the same pixels.
 */
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "image_ops_fixture.h"
#include "toolkit/core/named_parameter.h"
#include "toolkit/image/image_unified.h"

namespace
{
using image_ops_test::crossbreed;
using image_ops_test::freeimage;
using image_ops_test::simple1;
using image_ops_test::simple3;
using image_ops_test::simple4;

// Builds a one-row image with one inner vector for each pixel, in the order red, green, blue,
// alpha. The conversion has to come before scan_line, because the words are written in the 64-bit
// layout. Each inner vector needs at least four values, as the indexes are not checked.
freeimage words_image(const std::vector<std::vector<uint16_t>>& pixels)
{
    zev::image_freeimage image(static_cast<int>(pixels.size()), 1);
    image.convert_to_64_bits();
    uint16_t* words = reinterpret_cast<uint16_t*>(image.scan_line(0));
    for (std::size_t i = 0; i < pixels.size(); ++i)
        for (int c = 0; c < 4; ++c)
            words[4 * i + c] = pixels[i][c];
    return freeimage(std::move(image));
}

// Reads channel c of pixel x in the first row by counting words: pixel 1, channel 3 is word 4 * 1
// + 3 = 7. It only makes sense for an image with 16 bits a channel.
uint16_t word(const freeimage& image, int x, int c)
{
    return reinterpret_cast<const uint16_t*>(image.scan_line(0))[4 * x + c];
}

// The default alpha of 77 differs from the grey values it is used with where alpha is checked, so
// an alpha that was treated as a colour is noticed.
simple4 grey_pixels(const std::vector<unsigned char>& greys, unsigned char alpha = 77)
{
    simple4 image(static_cast<int>(greys.size()), 1);
    for (std::size_t i = 0; i < greys.size(); ++i)
        image.row(0)[i] = {{greys[i], greys[i], greys[i], alpha}};
    return image;
}

// GoogleTest allows one stdout capture at a time, so the action must not start another.
std::string printed(const std::function<void()>& action)
{
    testing::internal::CaptureStdout();
    action();
    return testing::internal::GetCapturedStdout();
}

// About 1 / 2.2, and gamma uses it directly as the exponent.
constexpr float raw_gamma = 0.45454544f;

TEST(Gamma, EightBitTableOnColoursNotAlpha)
{
    simple4 image = grey_pixels({0, 1, 128, 255});
    image.gamma(raw_gamma);
    // Each value is 255 * (v / 255) ^ 0.4545, rounded: 1 gives 20.5 and so 21, 128 gives 186.4 and
    // so 186. The ends 0 and 255 stay fixed.
    const unsigned char expected[] = {0, 21, 186, 255};
    for (int x = 0; x < 4; ++x)
    {
        EXPECT_EQ(image.row(0)[x][0], expected[x]);
        EXPECT_EQ(image.row(0)[x][2], expected[x]);
        EXPECT_EQ(image.row(0)[x][3], 77);
    }
    // The single channel of a mask counts as colour, so it takes the same table values.
    simple1 mask(2, 1);
    mask.row(0)[0][0] = 128;
    mask.row(0)[1][0] = 1;
    mask.gamma(raw_gamma);
    EXPECT_EQ(mask.row(0)[0][0], 186);
    EXPECT_EQ(mask.row(0)[1][0], 21);
}

TEST(Gamma, SixteenBitTableOnRedGreenBlueWords)
{
    // The same curve over 65535: 32768 becomes 47824 and 1 becomes 424. The fourth words, 1234 and
    // 40000, must come back unchanged.
    freeimage image = words_image({{32768, 1, 65535, 1234}, {0, 32768, 1, 40000}});
    image.gamma(raw_gamma);
    EXPECT_EQ(word(image, 0, 0), 47824);
    EXPECT_EQ(word(image, 0, 1), 424);
    EXPECT_EQ(word(image, 0, 2), 65535);
    EXPECT_EQ(word(image, 0, 3), 1234);
    EXPECT_EQ(word(image, 1, 0), 0);
    EXPECT_EQ(word(image, 1, 3), 40000);
}

TEST(Gamma, OneLeavesEveryDepthUnchanged)
{
    simple4 eight = grey_pixels({0, 3, 77, 128, 254, 255});
    const simple4 eight_before = eight;
    eight.gamma(1.0f);
    // Six pixels of four bytes, so the alpha bytes are compared as well.
    EXPECT_EQ(0, std::memcmp(eight.scan_line(0), eight_before.scan_line(0), 6 * 4));
    // Values next to both ends and around the middle are where a table that rounds wrongly would
    // be off by one.
    freeimage sixteen = words_image({{0, 1, 2, 3}, {32767, 32768, 65534, 65535}});
    sixteen.gamma(1.0f);
    EXPECT_EQ(word(sixteen, 0, 1), 1);
    EXPECT_EQ(word(sixteen, 1, 0), 32767);
    EXPECT_EQ(word(sixteen, 1, 2), 65534);
}

TEST(ToneRefusals, PrintOneLineAndChangeNothing)
{
    // Position 0 means the message opens the output; if it were missing, find would return npos.
    // The pixel read afterwards shows that the refused call left the 9s alone.
    simple3 rgb{zev::image_simple<3>(2, 2, 9)};
    EXPECT_EQ(printed([&] { rgb.gamma(0.5f); }).find("gamma does not support images with 3 bytes per pixel. Only 1, 4 "
                                                     "or 8 bytes per pixel are supported.\n"),
              0u);
    EXPECT_EQ(rgb.row(1)[1][2], 9);
    simple1 mask{zev::image_simple<1>(2, 2, 9)};
    EXPECT_EQ(printed([&] { mask.adjust_black_white(0.1f); })
                  .find("adjust_black_white does not support images with 1 bytes per pixel. Only 4 or 8 bytes per "
                        "pixel are supported.\n"),
              0u);
    EXPECT_EQ(mask.row(1)[1][0], 9);
}

struct black_white_case
{
    const char* name;
    std::vector<unsigned char> greys;
    float percent;
    std::vector<unsigned char> expected;
};

TEST(AdjustBlackWhite, EightBitCases)
{
    // After a stretch the brightest grey lands on 254, not 255: 10 and 200 become 0 and 254. A 255
    // is expected only where the input already held one.
    const std::vector<black_white_case> cases = {
        {"two greys", {10, 200}, 0.0f, {0, 254}},
        {"black and white stay", {0, 255}, 0.0f, {0, 255}},
        {"one grey", {128, 128, 128, 128}, 0.1f, {127, 127, 127, 127}},
        // Sums of 765 (white) count in the top counter: the white point stays there.
        {"top counter", {255, 254, 0}, 0.0f, {255, 254, 0}},
        // Every pixel may clip: the points cross, nothing sensible to stretch.
        {"points cross", {10, 200}, 100.0f, {10, 200}},
    };
    for (const black_white_case& row : cases)
    {
        SCOPED_TRACE(row.name);
        simple4 image = grey_pixels(row.greys);
        image.adjust_black_white(row.percent);
        for (std::size_t x = 0; x < row.expected.size(); ++x)
        {
            EXPECT_EQ(image.row(0)[x][0], row.expected[x]) << x;
            EXPECT_EQ(image.row(0)[x][1], row.expected[x]) << x;
            EXPECT_EQ(image.row(0)[x][3], 77) << x;
        }
    }
}

TEST(AdjustBlackWhite, SixteenBitPathCountsInBandsAndKeepsAlpha)
{
    // Three pixels in a single row leave little to share among 4 bands, and the result has to
    // equal that of one band. The brightest word ends at 65534, one below the maximum just as 254
    // is for bytes.
    for (const int cores : {1, 4})
    {
        const image_ops_test::band_count bands(cores);
        freeimage image = words_image({{1000, 1000, 1000, 5}, {60000, 60000, 60000, 6}, {1000, 1000, 1000, 7}});
        image.adjust_black_white(0.0f);
        EXPECT_EQ(word(image, 0, 0), 0);
        EXPECT_EQ(word(image, 1, 2), 65534);
        EXPECT_EQ(word(image, 2, 1), 0);
        EXPECT_EQ(word(image, 1, 3), 6);
    }
}

TEST(AdjustBlackWhite, QtImagesTakeTheEightBitPath)
{
    crossbreed image(2, 1);
    // 0x0A and 0xC8 are 10 and 200, the greys of the first case above, so they become 0 and 254
    // (0xFE) while the alphas 0xFF and 0x80 stay.
    image.row(0)[0] = zev::pixel_argb(0xFF0A0A0Au);
    image.row(0)[1] = zev::pixel_argb(0x80C8C8C8u);
    image.adjust_black_white(0.0f);
    EXPECT_EQ(image.row(0)[0].argb(), 0xFF000000u);
    EXPECT_EQ(image.row(0)[1].argb(), 0x80FEFEFEu);
}

TEST(Fill, EveryPixelOfEveryKindWhateverTheBandCount)
{
    // Five rows do not divide evenly among 3 bands, so a row lost or skipped at a band's edge
    // would keep its old value.
    for (const int cores : {1, 3})
    {
        const image_ops_test::band_count bands(cores);
        simple1 mask(37, 5);
        mask.fill({{200}});
        simple3 rgb(7, 5);
        rgb.fill({{1, 2, 3}});
        simple4 bgra(7, 5);
        bgra.fill({{1, 2, 3, 4}});
        crossbreed shown(7, 5);
        // The four bytes all differ, so channels written in the wrong order cannot pass.
        shown.fill(zev::pixel_argb(0x11223344u));
        freeimage photo{zev::image_freeimage(7, 5)};
        photo.fill(zev::pixel_argb(0x11223344u));
        for (int y = 0; y < 5; ++y)
        {
            for (int x = 0; x < 37; ++x)
                ASSERT_EQ(mask.row(y)[x][0], 200);
            for (int x = 0; x < 7; ++x)
            {
                ASSERT_EQ(rgb.row(y)[x], (zev::pixel<3>{{1, 2, 3}}));
                ASSERT_EQ(bgra.row(y)[x], (zev::pixel<4>{{1, 2, 3, 4}}));
                ASSERT_EQ(shown.row(y)[x].argb(), 0x11223344u);
                ASSERT_EQ(photo.row(y)[x].argb(), 0x11223344u);
            }
        }
    }
}

TEST(Fill, FreeImageValuesTakeTheColourAtTheirOwnDepth)
{
    freeimage sixteen = words_image({{0, 0, 0, 0}, {9, 9, 9, 9}, {1, 1, 1, 1}});
    // An 8-bit value widens by repeating its byte, which is a multiplication by 257: 0x12 becomes
    // 0x1212 and 0xFF becomes the full 0xFFFF.
    sixteen.fill(zev::pixel_argb::from_rgba(0x12, 0x34, 0x56, 0xFF));
    for (int x = 0; x < 3; ++x)
    {
        EXPECT_EQ(word(sixteen, x, 0), 0x1212);
        EXPECT_EQ(word(sixteen, x, 1), 0x3434);
        EXPECT_EQ(word(sixteen, x, 2), 0x5656);
        EXPECT_EQ(word(sixteen, x, 3), 0xFFFF);
    }
    // An image of one byte a pixel stores a single grey for the colour. Here that is 60, the mean
    // of 30, 60 and 90, read from the last pixel of the second row.
    freeimage grey{zev::image_freeimage(5, 2, static_cast<unsigned char>(0))};
    grey.fill(zev::pixel_argb::from_rgba(30, 60, 90));
    EXPECT_EQ(grey.scan_line(1)[4], 60);
}

TEST(Invert, ComplementsEveryByteAndTwiceRestores)
{
    simple1 mask(37, 3);  // two 16-byte blocks and a tail per row
    // The largest value is 36 * 7 + 2 = 254, so the pattern never wraps within a byte.
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 37; ++x)
            mask.row(y)[x][0] = static_cast<unsigned char>(x * 7 + y);
    // These pixels lie in the first block, the tail and the second block, so each part of a row
    // has a value worked out by hand, such as 255 - 100 = 155.
    mask.row(0)[0][0] = 0;
    mask.row(0)[36][0] = 255;
    mask.row(2)[20][0] = 100;
    const simple1 before = mask;
    mask.invert();
    EXPECT_EQ(mask.row(0)[0][0], 255);
    EXPECT_EQ(mask.row(0)[36][0], 0);
    EXPECT_EQ(mask.row(2)[20][0], 155);
    for (int x = 0; x < 37; ++x)
        EXPECT_EQ(mask.row(1)[x][0], 255 - before.row(1)[x][0]);
    mask.invert();
    // One comparison covers all three rows, which relies on their lying one after another without
    // padding.
    EXPECT_EQ(0, std::memcmp(mask.scan_line(0), before.scan_line(0), 37 * 3));
}
}  // namespace
