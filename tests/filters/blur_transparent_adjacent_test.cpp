/*
 * Checks how alpha is faded next to transparent pixels, first by comparing each listed variant
 * with feather_reference byte for byte, then with small images whose results are spelled out as
 * numbers. In the small cases a bytes_image is converted to the image type under test, filtered in
 * place and converted back, so the expectations work on plain bytes. The numbers pin down a row
 * pass followed by a column pass, with different arithmetic for one-byte masks and four-byte
 * pixels. The last test covers depths and radii that are refused or change nothing.
 */
#include <FreeImage.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "filter_fixture.h"
#include "toolkit/core/exception.h"
#include "toolkit/filters/blur_transparent_adjacent.h"

namespace
{
using namespace filter_test;

TEST(BlurTransparentAdjacent, EveryVariantMatchesTheReference)
{
    // The depth and the AVX2 flag of an entry must agree with its function: expect_variants_match
    // picks the source images by depth and skips an entry by its flag on a machine without AVX2.
    const std::vector<variant> variants = {
        radius_variant<image_freeimage>("bpp1_sse2_freeimage", 1, false,
                                        zev::blur_transparent_adjacent_bpp1_sse2_freeimage),
        radius_variant<image_freeimage>("bpp1_avx2_freeimage", 1, true,
                                        zev::blur_transparent_adjacent_bpp1_avx2_freeimage),
        radius_variant<simple1>("bpp1_sse2_simple1", 1, false, zev::blur_transparent_adjacent_bpp1_sse2_simple1),
        radius_variant<simple1>("bpp1_avx2_simple1", 1, true, zev::blur_transparent_adjacent_bpp1_avx2_simple1),
        radius_variant<image_freeimage>("bpp4_sse2_freeimage", 4, false,
                                        zev::blur_transparent_adjacent_bpp4_sse2_freeimage),
        radius_variant<image_freeimage>("bpp4_avx2_freeimage", 4, true,
                                        zev::blur_transparent_adjacent_bpp4_avx2_freeimage),
        radius_variant<image_crossbreed>("bpp4_sse2_crossbreed", 4, false,
                                         zev::blur_transparent_adjacent_bpp4_sse2_crossbreed),
        radius_variant<image_crossbreed>("bpp4_avx2_crossbreed", 4, true,
                                         zev::blur_transparent_adjacent_bpp4_avx2_crossbreed),
        radius_variant<simple4>("bpp4_sse2_simple4", 4, false, zev::blur_transparent_adjacent_bpp4_sse2_simple4),
        radius_variant<simple4>("bpp4_avx2_simple4", 4, true, zev::blur_transparent_adjacent_bpp4_avx2_simple4),
    };
    expect_variants_match(variants, feather_reference);
}

// An image of width x height whose first `transparent` columns (or rows) are
// transparent and the rest opaque; returns the alpha (value) along the first
// row (column) after the filter, from the first opaque position on.
std::vector<int> edge_profile(int channels, bool left_edge, int radius)
{
    // This layout serves radii up to 3. At radius 3 the windows of positions 2 to 4 still reach a
    // transparent line, while position 5 sees 2 to 8, all opaque, so four samples show the whole
    // slope.
    const int size = 10, transparent = 2;
    bytes_image image(size, size, channels, 255);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            const bool clear = (left_edge ? x : y) < transparent;
            // channels - 1 is the value of a one-byte mask and the alpha of a four-byte pixel, so
            // the same code serves both depths.
            image.at(x, y, channels - 1) = clear ? 0 : 255;
            if (channels == 4)
                for (int c = 0; c < 3; ++c)
                    image.at(x, y, c) = static_cast<uint8_t>(40 * c + x + y);
        }
    bytes_image result;
    if (channels == 1)
    {
        auto mask = to_image<simple1>(image);
        mask.blur_transparent_adjacent(radius);
        result = from_image(mask);
    }
    else
    {
        auto photo = to_image<simple4>(image);
        photo.blur_transparent_adjacent(radius);
        // The colour checks have to be EXPECT: ASSERT macros return without a value, which does
        // not compile in a function returning a vector.
        result = from_image(photo);
        // Colours never change.
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                for (int c = 0; c < 3; ++c)
                    EXPECT_EQ(result.at(x, y, c), image.at(x, y, c));
    }
    std::vector<int> profile;
    for (int i = transparent; i < transparent + 4; ++i)
        profile.push_back(left_edge ? result.at(i, size / 2, channels - 1) : result.at(size / 2, i, channels - 1));
    return profile;
}

struct edge_example
{
    int channels;
    bool left_edge;
    int radius;
    std::vector<int> expected;
};

TEST(BlurTransparentAdjacent, EdgesFallOffOverTheRadius)
{
    // Four bytes, left edge, radius 1: the first opaque pixel has the window sum 510, which the
    // row pass stretches to (510 - 382) * 255 / 383 = 85. The column pass then sums 85 three times
    // to 255, less than 382, and ends at 0. At the top edge the row pass changes nothing, so the
    // column pass alone gives 85. A mask is only averaged in the row pass, to 170, and the column
    // pass turns its sum of 510 into 85.
    const std::vector<edge_example> examples = {
        {4, true, 1, {0, 255, 255, 255}},    {4, false, 1, {85, 255, 255, 255}},
        {1, true, 1, {85, 255, 255, 255}},   {1, false, 1, {85, 255, 255, 255}},
        {4, true, 2, {0, 51, 255, 255}},     {4, false, 2, {51, 153, 255, 255}},
        {1, true, 2, {51, 153, 255, 255}},   {1, false, 2, {51, 153, 255, 255}},
        {4, false, 3, {37, 109, 182, 255}},  {1, false, 3, {36, 109, 182, 255}},
        {4, true, 3, {0, 0, 109, 255}},      {1, true, 3, {37, 109, 183, 255}},
    };
    for (const auto& example : examples)
        EXPECT_EQ(edge_profile(example.channels, example.left_edge, example.radius), example.expected)
            << example.channels << " bytes, " << (example.left_edge ? "left" : "top") << " edge, radius "
            << example.radius;
}

TEST(BlurTransparentAdjacent, AHoleInTheMiddle)
{
    for (int channels : {1, 4})
    {
        bytes_image image(5, 5, channels, 255);
        image.at(2, 2, channels - 1) = 0;
        // The row pass leaves 85 beside the hole for a pixel and 170 for a mask. Column windows
        // there and at the diagonal neighbours hold 255, 255 and that value, giving (595 - 382) *
        // 255 / 383 = 142 or (680 - 382.5) * 255 / 382.5 = 198. Directly above and below the hole
        // the sum is 510, hence 85 at both depths.
        const int side = channels == 4 ? 142 : 198;
        const std::vector<std::vector<int>> expected = {{255, 255, 255, 255, 255},
                                                        {255, side, 85, side, 255},
                                                        {255, side, 0, side, 255},
                                                        {255, side, 85, side, 255},
                                                        {255, 255, 255, 255, 255}};
        bytes_image result;
        if (channels == 1)
        {
            auto mask = to_image<simple1>(image);
            mask.blur_transparent_adjacent(1);
            result = from_image(mask);
        }
        else
        {
            auto shown = to_image<image_crossbreed>(image);
            shown.blur_transparent_adjacent(1);
            result = from_image(shown);
        }
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 5; ++x)
                EXPECT_EQ(result.at(x, y, channels - 1), expected[y][x]) << channels << " bytes at " << x << "," << y;
    }
}

struct uniform_example
{
    int channels;
    int alpha;
    int expected;
};

TEST(BlurTransparentAdjacent, UniformPartialAlphaIsStretched)
{
    // For four bytes of alpha 200 the row pass gives (600 - 382) * 255 / 383 = 145 and the column
    // pass (435 - 382) * 255 / 383 = 35. A mask keeps 200 in the row pass and is stretched once,
    // to 145.
    const std::vector<uniform_example> examples = {{4, 200, 35}, {1, 200, 145}, {4, 128, 0}, {1, 128, 1},
                                                   {4, 255, 255}, {1, 255, 255}};
    for (const auto& example : examples)
        for (int radius : {1, 9, 20, 100})
        {
            // Partial alpha is checked at radius 1 only. Full opacity must stay 255 at every
            // radius, even 100, whose window is far larger than the 7 x 6 image.
            if (example.alpha != 255 && radius != 1)
                continue;
            bytes_image image(7, 6, example.channels, 255);
            for (int y = 0; y < 6; ++y)
                for (int x = 0; x < 7; ++x)
                    image.at(x, y, example.channels - 1) = static_cast<uint8_t>(example.alpha);
            auto photo = to_image<image_freeimage>(image);
            photo.blur_transparent_adjacent(radius);
            const bytes_image result = from_image(photo);
            for (int y = 0; y < 6; ++y)
                for (int x = 0; x < 7; ++x)
                    ASSERT_EQ(result.at(x, y, example.channels - 1), example.expected)
                        << example.channels << " bytes of alpha " << example.alpha << ", radius " << radius;
        }
}

TEST(BlurTransparentAdjacent, OneRowHigh)
{
    // With a single row the column window repeats one sample three times. The second value becomes
    // 170 in the row pass, then 510 in the column sum, which gives 85.
    bytes_image mask(4, 1, 1);
    mask.bytes = {0, 255, 255, 255};
    auto m = to_image<simple1>(mask);
    m.blur_transparent_adjacent(1);
    EXPECT_EQ(from_image(m).bytes, (std::vector<uint8_t>{0, 85, 255, 255}));

    // For a pixel the row pass already gives 85, and three of those sum to only 255, so the second
    // alpha ends at 0 where the mask kept 85.
    bytes_image photo(4, 1, 4, 90);
    for (int x = 0; x < 4; ++x)
        photo.at(x, 0, 3) = x == 0 ? 0 : 255;
    auto p = to_image<simple4>(photo);
    p.blur_transparent_adjacent(1);
    const bytes_image result = from_image(p);
    EXPECT_EQ((std::vector<int>{result.at(0, 0, 3), result.at(1, 0, 3), result.at(2, 0, 3), result.at(3, 0, 3)}),
              (std::vector<int>{0, 0, 255, 255}));
}

TEST(BlurTransparentAdjacent, ALineThinnerThanHalfAWindowVanishesInEitherDirection)
{
    // A one-pixel opaque line at radius 1: the row pass clears a vertical one,
    // the column pass a horizontal one; both end transparent, colours kept.
    for (bool vertical : {true, false})
    {
        // Across the line the window sum is 255, below the 382 that is subtracted, so the result
        // clamps to 0. Along the line the window is fully opaque and keeps 255.
        bytes_image image(5, 5, 4, 77);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 5; ++x)
                image.at(x, y, 3) = (vertical ? x : y) == 2 ? 255 : 0;
        auto photo = to_image<simple4>(image);
        photo.blur_transparent_adjacent(1);
        const bytes_image result = from_image(photo);
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 5; ++x)
            {
                EXPECT_EQ(result.at(x, y, 3), 0) << (vertical ? "vertical" : "horizontal") << " at " << x << "," << y;
                EXPECT_EQ(result.at(x, y, 0), 77);
            }
    }
}

TEST(BlurTransparentAdjacent, DepthsAndRadiiRefusedOrIgnored)
{
    FIBITMAP* bitmap = FreeImage_Allocate(5, 4, 24);
    ASSERT_NE(bitmap, nullptr);
    zev::image_unified<image_freeimage> rgb{image_freeimage(bitmap)};
    ASSERT_EQ(rgb.bytes_per_pixel(), 3);
    // Radius 0 has to be a no-op through the member function even at a depth that radius 1
    // refuses.
    EXPECT_NO_THROW(rgb.blur_transparent_adjacent(0));
    try
    {
        rgb.blur_transparent_adjacent(1);
        FAIL() << "no exception";
    }
    catch (const zev::exception& error)
    {
        EXPECT_STREQ(error.what(), "ERROR: blur_transparent_adjacent currently only available for a bpp of 4.");
    }
    // This free function refuses the depth even at radius 0, and it throws a std::string, which a
    // handler for zev::exception does not catch.
    EXPECT_THROW(zev::blur_transparent_adjacent_bpp1(rgb, 0), std::string);
    EXPECT_THROW(zev::blur_transparent_adjacent_bpp4_avx2_freeimage(rgb, 2), zev::exception);

    const bytes_image source = random_image(6, 5, 4, 9);
    auto image = to_image<simple4>(source);
    // Negative and zero radii must leave every byte as it was, through the member and the free
    // function alike.
    image.blur_transparent_adjacent(-2);
    zev::blur_transparent_adjacent_bpp4(image, 0);
    EXPECT_EQ(from_image(image), source);

    zev::image_unified<simple4> empty;
    EXPECT_NO_THROW(empty.blur_transparent_adjacent(3));
}
}  // namespace
