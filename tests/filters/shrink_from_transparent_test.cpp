/*
 * Checks the shrink that sets a mask pixel to 0 when a zero lies within the radius in both
 * directions, and leaves other values alone. The separate builds are run against plain references
 * for one and four channels, while the remaining tests mostly go through the image value's
 * operation, with shrunk as the helper for one-byte masks. Hand-made masks pin down borders,
 * oversized radii and repeated shrinks. The last test fixes which pixel sizes are refused and in
 * what order the checks happen.
 */
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "filter_fixture.h"
#include "toolkit/core/exception.h"
#include "toolkit/filters/filter_radius.h"
#include "toolkit/filters/shrink_from_transparent.h"

namespace
{
using namespace filter_test;

TEST(ShrinkFromTransparent, EveryVariantMatchesTheReference)
{
    // The four-byte form runs the passes of the four-byte feathering.
    const std::vector<variant> variants = {
        radius_variant<image_freeimage>("bpp1_sse2_freeimage", 1, false,
                                        zev::shrink_from_transparent_bpp1_sse2_freeimage),
        radius_variant<image_freeimage>("bpp1_avx2_freeimage", 1, true,
                                        zev::shrink_from_transparent_bpp1_avx2_freeimage),
        radius_variant<simple1>("bpp1_sse2_simple1", 1, false, zev::shrink_from_transparent_bpp1_sse2_simple1),
        radius_variant<simple1>("bpp1_avx2_simple1", 1, true, zev::shrink_from_transparent_bpp1_avx2_simple1),
        radius_variant<image_freeimage>("bpp4_sse2_freeimage", 4, false,
                                        zev::shrink_from_transparent_bpp4_sse2_freeimage),
        radius_variant<image_freeimage>("bpp4_avx2_freeimage", 4, true,
                                        zev::shrink_from_transparent_bpp4_avx2_freeimage),
        radius_variant<image_crossbreed>("bpp4_sse2_crossbreed", 4, false,
                                         zev::shrink_from_transparent_bpp4_sse2_crossbreed),
        radius_variant<image_crossbreed>("bpp4_avx2_crossbreed", 4, true,
                                         zev::shrink_from_transparent_bpp4_avx2_crossbreed),
        radius_variant<simple4>("bpp4_sse2_simple4", 4, false, zev::shrink_from_transparent_bpp4_sse2_simple4),
        radius_variant<simple4>("bpp4_avx2_simple4", 4, true, zev::shrink_from_transparent_bpp4_avx2_simple4),
    };
    // Four-channel variants are compared with feathering, not with the one-channel shrink, because
    // their passes compute a different result.
    expect_variants_match(variants, [](const bytes_image& image, int radius) {
        return image.channels == 1 ? shrink_reference(image, radius) : feather_reference(image, radius);
    });
}

// Returns a new image and leaves mask untouched, so callers can compare the result with their
// input.
bytes_image shrunk(const bytes_image& mask, int radius)
{
    auto image = to_image<simple1>(mask);
    image.shrink_from_transparent(radius);
    return from_image(image);
}

TEST(ShrinkFromTransparent, ClearsExactlyTheSquareAroundEachZero)
{
    struct example
    {
        int x, y;
    };
    for (const example at : {example{4, 3}, example{0, 0}, example{8, 6}})
    {
        bytes_image mask(9, 7, 1, 200);
        mask.at(at.x, at.y) = 0;
        const bytes_image result = shrunk(mask, 2);
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 9; ++x)
            {
                // Both distances are tested separately, which makes the cleared area a square: 5x5
                // around the inner zero at 4,3, cut to 3x3 at the two corners.
                const bool near = std::abs(x - at.x) <= 2 && std::abs(y - at.y) <= 2;
                EXPECT_EQ(result.at(x, y), near ? 0 : 200) << "zero at " << at.x << "," << at.y;
            }
    }
    // The corner: only its 3x3 block at radius 2.
    bytes_image mask(9, 7, 1, 200);
    mask.at(0, 0) = 0;
    const bytes_image result = shrunk(mask, 2);
    EXPECT_EQ(std::count(result.bytes.begin(), result.bytes.end(), 0), 9);
}

TEST(ShrinkFromTransparent, ValuesWithoutAZeroNearbyStay)
{
    const bytes_image opaque(6, 4, 1, 255);
    EXPECT_EQ(shrunk(opaque, 50), opaque);  // the border is not transparent

    bytes_image graded(6, 1, 1);
    // Only an exact 0 spreads. At radius 1 the zero at index 3 clears 17 and 99 beside it, while
    // the 1 at either end is not treated as transparent and its neighbour 254 survives.
    graded.bytes = {1, 254, 17, 0, 99, 1};
    EXPECT_EQ(shrunk(graded, 1).bytes, (std::vector<uint8_t>{1, 254, 0, 0, 0, 1}));

    bytes_image lone(1, 1, 1, 50);
    EXPECT_EQ(shrunk(lone, 3), lone);
    lone.bytes[0] = 0;
    EXPECT_EQ(shrunk(lone, 3), lone);
}

TEST(ShrinkFromTransparent, ARadiusBeyondTheImageClearsItAll)
{
    bytes_image mask(7, 5, 1, 180);
    // The farthest pixel, 0,0, is six columns and four rows away, so radius 7 reaches everything.
    mask.at(6, 4) = 0;
    EXPECT_EQ(shrunk(mask, 7), bytes_image(7, 5, 1, 0));
    // Unlike blur, this operation accepts a radius above max_filter_radius and still gives the
    // full result.
    EXPECT_EQ(shrunk(mask, zev::max_filter_radius + 10), bytes_image(7, 5, 1, 0));
}

TEST(ShrinkFromTransparent, ShrinksAdd)
{
    const bytes_image mask = random_image(33, 17, 1, 4);
    // The first pass clears everything within 1 of a zero and the second everything within 2 of
    // that, which together is the square of radius 3. This holds only because surviving values are
    // never altered.
    EXPECT_EQ(shrunk(shrunk(mask, 1), 2), shrunk(mask, 3));
}

TEST(ShrinkFromTransparent, RunsBetweenZerosInOneRow)
{
    const int r = 2;
    // Six pixels with zeros at 0 and 5: radius 2 clears 0 to 2 from the left and 3 to 5 from the
    // right, so nothing remains.
    bytes_image vanishing(2 * r + 2, 1, 1, 255);
    vanishing.bytes.front() = vanishing.bytes.back() = 0;
    EXPECT_EQ(shrunk(vanishing, r), bytes_image(2 * r + 2, 1, 1, 0));

    // One pixel more leaves a gap: 0 to 2 and 4 to 6 are cleared, and index 3, which is r + 1,
    // keeps its 255.
    bytes_image keeping(2 * r + 3, 1, 1, 255);
    keeping.bytes.front() = keeping.bytes.back() = 0;
    bytes_image expected(2 * r + 3, 1, 1, 0);
    expected.bytes[r + 1] = 255;
    EXPECT_EQ(shrunk(keeping, r), expected);
}

TEST(ShrinkFromTransparent, OnlyOneByteImagesAreShrunk)
{
    const char* text = "ERROR: shrink_from_transparent currently only available for a bpp of 1.";
    auto photo = to_image<image_freeimage>(random_image(5, 4, 4, 2));
    const bytes_image before = from_image(photo);
    try
    {
        photo.shrink_from_transparent(3);
        FAIL() << "no exception";
    }
    catch (const zev::exception& error)
    {
        EXPECT_STREQ(error.what(), text);
    }
    // The refusal must come before any pixel is written.
    EXPECT_EQ(from_image(photo), before);
    // A radius of 0 or less returns before the pixel size is checked, so four-byte images pass
    // here and throw only from radius 1 upwards.
    EXPECT_NO_THROW(photo.shrink_from_transparent(0));

    auto simple = to_image<simple4>(random_image(5, 4, 4, 2));
    EXPECT_NO_THROW(simple.shrink_from_transparent(0));
    EXPECT_THROW(simple.shrink_from_transparent(1), zev::exception);
    auto shown = to_image<image_crossbreed>(random_image(5, 4, 4, 2));
    EXPECT_NO_THROW(shown.shrink_from_transparent(-1));
    EXPECT_THROW(shown.shrink_from_transparent(1), zev::exception);

    // The dispatcher asserts before it looks at the radius.
    EXPECT_THROW(zev::shrink_from_transparent_bpp1(photo, 0), std::string);

    auto grey = to_image<image_freeimage>(random_image(13, 5, 1, 8));  // rows padded to 16 bytes
    const bytes_image mask = from_image(grey);
    grey.shrink_from_transparent(2);
    EXPECT_EQ(from_image(grey), shrink_reference(mask, 2));
}
}  // namespace
