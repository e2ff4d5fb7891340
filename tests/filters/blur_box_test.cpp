/*
 * Checks the box blur, which replaces each sample by the mean of the window around it, against a
 * reference and against results worked by hand. Pixels start as a bytes_image, to_image puts them
 * into one of the image types, the blur changes that image in place, and from_image brings the
 * pixels back for comparison. The blur is reached in three ways: the image's own blur_box, the
 * dispatcher blur_box_bpp4, and the SSE2 and AVX2 variants called directly. The later tests cover
 * refused input, radius limits, kept metadata and shared pixels.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "filter_fixture.h"
#include "toolkit/core/exception.h"
#include "toolkit/filters/blur_box.h"
#include "toolkit/filters/filter_radius.h"

namespace
{
using namespace filter_test;

// Builds an image from literal rows in which each number is one channel sample, so a row of 8
// numbers with 4 channels is 2 pixels wide. There must be at least one row, and all rows need the
// same length, because the row's own length serves as the stride.
bytes_image from_rows(const std::vector<std::vector<int>>& rows, int channels = 1)
{
    bytes_image image(static_cast<int>(rows[0].size()) / channels, static_cast<int>(rows.size()), channels);
    for (size_t y = 0; y < rows.size(); ++y)
        for (size_t i = 0; i < rows[y].size(); ++i)
            image.bytes[y * rows[y].size() + i] = static_cast<uint8_t>(rows[y][i]);
    return image;
}

// Adapts a blur function with two pass switches to the image and radius form of the variant list,
// with both passes on. The tests of a single pass build their own lambdas instead.
template <typename Impl>
variant box(const char* name, int channels, bool avx2,
            void (*fn)(zev::image_unified<Impl>&, int, bool, bool))
{
    return make_variant<Impl>(name, channels, avx2, [fn](auto& image, int radius) { fn(image, radius, true, true); });
}

std::vector<variant> box_variants()
{
    return {box<simple1>("blur_box_bpp1_sse2", 1, false, zev::blur_box_bpp1_sse2),
            box<simple1>("blur_box_bpp1_avx2", 1, true, zev::blur_box_bpp1_avx2),
            box<image_freeimage>("blur_box_bpp4_sse2_freeimage", 4, false, zev::blur_box_bpp4_sse2_freeimage),
            box<image_freeimage>("blur_box_bpp4_avx2_freeimage", 4, true, zev::blur_box_bpp4_avx2_freeimage),
            box<image_crossbreed>("blur_box_bpp4_sse2_crossbreed", 4, false, zev::blur_box_bpp4_sse2_crossbreed),
            box<image_crossbreed>("blur_box_bpp4_avx2_crossbreed", 4, true, zev::blur_box_bpp4_avx2_crossbreed),
            box<simple4>("blur_box_bpp4_sse2_simple4", 4, false, zev::blur_box_bpp4_sse2_simple4),
            box<simple4>("blur_box_bpp4_avx2_simple4", 4, true, zev::blur_box_bpp4_avx2_simple4),
            // The one-channel FreeImage blur goes through the image operation.
            make_variant<image_freeimage>("blur_box on an 8-bit FreeImage value", 1, false,
                                          [](auto& image, int radius) { image.blur_box(radius, true, true); })};
}

TEST(BlurBox, EveryVariantMatchesTheWindowMeans)
{
    expect_variants_match(box_variants(), [](const bytes_image& image, int radius) {
        return box_blur_reference(image, radius);
    });
}

// With both passes on, a variant that swapped its two switches would go unnoticed. Here exactly
// one pass runs in each round, first the rows and then the columns, and the reference gets the
// same switches.
TEST(BlurBox, OnePassVariantsMatchTheOnePassMeans)
{
    for (bool rows : {true, false})
    {
        const bool columns = !rows;
        std::vector<variant> variants = {
            make_variant<simple1>("bpp1 sse2", 1, false,
                                  [=](auto& image, int r) { zev::blur_box_bpp1_sse2(image, r, rows, columns); }),
            make_variant<simple1>("bpp1 avx2", 1, true,
                                  [=](auto& image, int r) { zev::blur_box_bpp1_avx2(image, r, rows, columns); }),
            make_variant<image_freeimage>("bpp4 sse2 freeimage", 4, false, [=](auto& image, int r) {
                zev::blur_box_bpp4_sse2_freeimage(image, r, rows, columns);
            }),
            make_variant<image_crossbreed>("bpp4 avx2 crossbreed", 4, true, [=](auto& image, int r) {
                zev::blur_box_bpp4_avx2_crossbreed(image, r, rows, columns);
            }),
            make_variant<simple4>("bpp4 sse2 simple4", 4, false,
                                  [=](auto& image, int r) { zev::blur_box_bpp4_sse2_simple4(image, r, rows, columns); }),
        };
        expect_variants_match(variants, [=](const bytes_image& image, int radius) {
            return box_blur_reference(image, radius, rows, columns);
        });
    }
}

// One hand-worked case. Input and expected hold samples row by row, with the channels of a pixel
// next to each other.
struct box_example
{
    const char* what;
    std::vector<std::vector<int>> input;
    int channels;
    int radius;
    bool rows, columns;
    std::vector<std::vector<int>> expected;
};

TEST(BlurBox, WorkedExamples)
{
    // Samples outside the image repeat the nearest edge, and means round to the nearest whole
    // number. In the row 0, 0, 0, 255 with radius 1 the last sample is (0 + 255 + 255) / 3 = 170.
    // With radius 5 the window has 11 samples: for 0, 255 the first result is 5 * 255 / 11 =
    // 115.9, so 116, and the second 6 * 255 / 11 = 139.1, so 139.
    const std::vector<box_example> examples = {
        {"centre 255 becomes a 3x3 block of 28",
         {{0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 255, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}},
         1, 1, true, true,
         {{0, 0, 0, 0, 0}, {0, 28, 28, 28, 0}, {0, 28, 28, 28, 0}, {0, 28, 28, 28, 0}, {0, 0, 0, 0, 0}}},
        {"the row pass alone gives 85 beside the 255",
         {{0, 0, 0, 0, 0}, {0, 0, 255, 0, 0}},
         1, 1, true, false,
         {{0, 0, 0, 0, 0}, {0, 85, 85, 85, 0}}},
        {"row 0, 0, 0, 255", {{0, 0, 0, 255}}, 1, 1, true, false, {{0, 0, 85, 170}}},
        {"radius beyond the image repeats the edges", {{0, 255}}, 1, 5, true, false, {{116, 139}}},
        {"the column pass alone", {{0}, {0}, {0}, {255}}, 1, 1, false, true, {{0}, {0}, {85}, {170}}},
        {"uniform 255 stays, radius 20", {{255, 255, 255}, {255, 255, 255}}, 1, 20, true, true,
         {{255, 255, 255}, {255, 255, 255}}},
        {"alpha is averaged like a colour: opaque red beside transparent black",
         {{0, 0, 255, 255, 0, 0, 0, 0}},
         4, 1, true, false,
         {{0, 0, 170, 170, 0, 0, 85, 85}}},
    };
    for (const auto& example : examples)
    {
        const bytes_image input = from_rows(example.input, example.channels);
        const bytes_image expected = from_rows(example.expected, example.channels);
        // One-channel examples run on the simple mask type; four-channel ones run on both the
        // FreeImage and the crossbreed type and must give the same bytes.
        if (example.channels == 1)
        {
            auto mask = to_image<simple1>(input);
            mask.blur_box(example.radius, example.rows, example.columns);
            EXPECT_EQ(difference(expected, from_image(mask)), "") << example.what;
        }
        else
        {
            auto photo = to_image<image_freeimage>(input);
            photo.blur_box(example.radius, example.rows, example.columns);
            EXPECT_EQ(difference(expected, from_image(photo)), "") << example.what;
            auto shown = to_image<image_crossbreed>(input);
            shown.blur_box(example.radius, example.rows, example.columns);
            EXPECT_EQ(difference(expected, from_image(shown)), "") << example.what;
        }
    }
}

TEST(BlurBox, NothingHappensForRadiusZeroOrBothPassesOff)
{
    const bytes_image source = random_image(9, 5, 4, 7);
    for (int radius : {0, -3})
    {
        // The same image goes through all three ways in turn, so a change made by one of them
        // still shows in the single comparison at the end.
        auto image = to_image<simple4>(source);
        image.blur_box(radius, true, true);
        zev::blur_box_bpp4(image, radius, true, true);
        zev::blur_box_bpp4_sse2_simple4(image, radius, true, true);
        EXPECT_EQ(from_image(image), source);
    }
    // The radius is a usable one here, so only the switches can make the call do nothing.
    auto image = to_image<simple4>(source);
    image.blur_box(3, false, false);
    EXPECT_EQ(from_image(image), source);
}

// The photo gets the column pass alone and the mask the row pass alone, so both single passes are
// checked for keeping what belongs to the image besides its pixels.
TEST(BlurBox, OnePassKeepsTheTagsFlagsAndColourProfile)
{
    auto photo = to_image<image_freeimage>(random_image(6, 4, 4, 3));
    photo.tags["Make"] = "Kestrune";
    photo.is_jpeg = true;
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    photo.impl.set_profile(srgb);
    cmsCloseProfile(srgb);
    // Checked before the blur as well, so that a profile that was never set is not taken for one
    // the blur lost.
    ASSERT_NE(photo.impl.icc_profile(), nullptr);
    photo.blur_box(2, false, true);
    EXPECT_EQ(photo.tags["Make"], "Kestrune");
    EXPECT_TRUE(photo.is_jpeg);
    EXPECT_NE(photo.impl.icc_profile(), nullptr);

    auto mask = to_image<simple1>(random_image(6, 4, 1, 3));
    mask.tags["Make"] = "Kestrune";
    mask.blur_box(2, true, false);
    EXPECT_EQ(mask.tags["Make"], "Kestrune");
}

TEST(BlurBox, UnsupportedDepthsAreRefusedBeforeAnyPixelChanges)
{
    // The conversion gives 8 bytes per pixel, a depth that is neither 1 nor 4.
    zev::image_freeimage deep(5, 3);
    deep.convert_to_64_bits();
    ASSERT_EQ(deep.bytes_per_pixel(), 8);
    zev::image_unified<image_freeimage> photo(std::move(deep));
    try
    {
        photo.blur_box(3, true, true);
        FAIL() << "no exception";
    }
    catch (const zev::exception& error)
    {
        EXPECT_STREQ(error.what(), "ERROR: box blur currently only available for a bpp of 1 or 4.");
    }
    // Radius 0 leaves the operation before the depth is refused, so the same deep image passes
    // without an exception.
    EXPECT_NO_THROW(photo.blur_box(0, true, true));
    // The dispatcher asserts the depth, whatever the radius.
    try
    {
        zev::blur_box_bpp4(photo, 0, true, true);
        FAIL() << "no assertion";
    }
    catch (const std::string& text)
    {
        // A failed assertion throws a std::string, not a zev::exception, hence the different
        // catch. The text is matched in pieces, which leaves out the source position after "failed
        // at".
        EXPECT_NE(text.find("assert \"img.bytes_per_pixel()==4\" failed at "), std::string::npos) << text;
        // This is how GCC spells template arguments in a function's signature; Clang leaves out
        // the "with".
        EXPECT_NE(text.find("[with Impl = "), std::string::npos) << text;
        EXPECT_NE(text.find("image_freeimage]"), std::string::npos) << text;
    }
    // A variant called directly refuses instead of reading past the rows.
    auto grey = to_image<image_freeimage>(random_image(5, 3, 1, 1));
    EXPECT_THROW(zev::blur_box_bpp4_sse2_freeimage(grey, 2, true, true), zev::exception);
}

TEST(BlurBox, RadiiBeyondTheLimitAreRefused)
{
    const bytes_image source = random_image(4, 4, 1, 2);
    auto mask = to_image<simple1>(source);
    // One past the limit must throw, and the comparison after it shows that the mask kept its
    // pixels.
    EXPECT_THROW(mask.blur_box(zev::max_filter_radius + 1, true, true), zev::exception);
    EXPECT_EQ(from_image(mask), source);
    // The largest radius is computed: its window sums stay within 32 bits.
    auto uniform = to_image<simple1>(bytes_image(4, 4, 1, 255));
    uniform.blur_box(zev::max_filter_radius, true, true);
    EXPECT_EQ(from_image(uniform), bytes_image(4, 4, 1, 255));
}

TEST(BlurBox, MoreBandsThanRowsOrColumnsStillCoverTheImage)
{
    const bytes_image source = random_image(5, 3, 4, 11);
    // Sixteen bands for 3 rows and 5 columns leave at least 13 bands without a row and 11 without
    // a column, so empty bands must do no harm.
    band_count count(16);
    auto image = to_image<image_crossbreed>(source);
    image.blur_box(1, true, true);
    EXPECT_EQ(difference(box_blur_reference(source, 1), from_image(image)), "");
}

TEST(BlurBox, AQtImageSharingItsPixelsIsDetachedFirst)
{
    const bytes_image source = random_image(8, 8, 4, 5);
    auto shown = to_image<image_crossbreed>(source);
    // Copying a QImage only adds a reference to the same pixel buffer. The blur must get a buffer
    // of its own before it writes, or this copy would change as well.
    const QImage other = shown.impl;  // shares the pixels
    shown.blur_box(2, true, true);
    // The copy is wrapped in an image only so that from_image can read it; it must still hold the
    // pixels from before the blur.
    zev::image_unified<image_crossbreed> copy{image_crossbreed(other)};
    EXPECT_EQ(from_image(copy), source);
    EXPECT_EQ(difference(box_blur_reference(source, 2), from_image(shown)), "");
}
}  // namespace
