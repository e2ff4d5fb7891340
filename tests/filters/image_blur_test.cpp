/*
 * Compares the image value's blur byte for byte with a plain tent-weighted reference, and with
 * results worked out by hand. The blurred helper copies a byte image into one image kind, blurs it
 * in place and copies the rows back out; difference turns a mismatch into readable text. The other
 * tests cover radii that change nothing, input that is refused, and a Qt image whose pixels are
 * shared.
 */
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "filter_fixture.h"
#include "toolkit/core/exception.h"
#include "toolkit/filters/filter_radius.h"

namespace
{
using namespace filter_test;
using simple3 = zev::image_simple<3>;

// Copies row by row through scan_line, since an image kind may pad its rows while source has no
// gaps. Impl must hold source.channels bytes per pixel when built from width and height alone, or
// the copies would overrun a row or fill only part of it.
template <typename Impl>
bytes_image blurred(const bytes_image& source, int radius)
{
    zev::image_unified<Impl> image(source.width, source.height);
    const size_t row_bytes = static_cast<size_t>(source.width) * source.channels;
    for (int y = 0; y < source.height; ++y)
        std::memcpy(image.scan_line(y), source.bytes.data() + y * row_bytes, row_bytes);
    image.blur(radius);
    bytes_image result(source.width, source.height, source.channels);
    for (int y = 0; y < source.height; ++y)
        std::memcpy(result.bytes.data() + y * row_bytes, image.scan_line(y), row_bytes);
    return result;
}

TEST(ImageBlur, MatchesTheTentWeightsOnEveryKind)
{
    // Radius 60 exceeds every side in this list, so those windows reach past both borders at once.
    const int sizes[][2] = {{1, 1}, {7, 3}, {33, 17}, {40, 9}};
    for (const auto& size : sizes)
        for (int radius : {1, 2, 7, 60})
        {
            const bytes_image grey = random_image(size[0], size[1], 1, 5);
            const bytes_image rgb = random_image(size[0], size[1], 3, 6);
            const bytes_image argb = random_image(size[0], size[1], 4, 7);
            const std::string where = std::to_string(size[0]) + "x" + std::to_string(size[1]) + ", radius " +
                                      std::to_string(radius);
            EXPECT_EQ(difference(tent_blur_reference(grey, radius), blurred<simple1>(grey, radius)), "") << where;
            EXPECT_EQ(difference(tent_blur_reference(rgb, radius), blurred<simple3>(rgb, radius)), "") << where;
            EXPECT_EQ(difference(tent_blur_reference(argb, radius), blurred<simple4>(argb, radius)), "") << where;
            EXPECT_EQ(difference(tent_blur_reference(argb, radius), blurred<image_freeimage>(argb, radius)), "")
                << where;
            EXPECT_EQ(difference(tent_blur_reference(argb, radius), blurred<image_crossbreed>(argb, radius)), "")
                << where;
            auto mask = to_image<image_freeimage>(grey);  // 8-bit, padded rows
            mask.blur(radius);
            EXPECT_EQ(difference(tent_blur_reference(grey, radius), from_image(mask)), "") << where;
        }
}

TEST(ImageBlur, WorkedExamples)
{
    // At radius 1 the weights along each axis are 1, 2, 1, so the centre keeps 4/16: 63.75, cut to
    // 63. Direct neighbours get 2/16 (31) and diagonal ones 1/16 (15).
    bytes_image centre(5, 5, 4, 0);
    for (int c = 0; c < 4; ++c)
        centre.at(2, 2, c) = 255;
    const bytes_image spread = blurred<simple4>(centre, 1);
    const int expected[5][5] = {
        {0, 0, 0, 0, 0}, {0, 15, 31, 15, 0}, {0, 31, 63, 31, 0}, {0, 15, 31, 15, 0}, {0, 0, 0, 0, 0}};
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x)
            for (int c = 0; c < 4; ++c)
                EXPECT_EQ(spread.at(x, y, c), expected[y][x]) << x << "," << y;

    // Past the border the edge pixel repeats, so the corner keeps 3/4 on each axis: 255 * 9 / 16
    // gives 143, and 255 * 3 / 16 gives 47 beside it.
    bytes_image corner(3, 3, 4, 0);
    for (int c = 0; c < 4; ++c)
        corner.at(0, 0, c) = 255;
    const bytes_image result = blurred<image_crossbreed>(corner, 1);
    EXPECT_EQ(result.at(0, 0, 3), 143);
    EXPECT_EQ(result.at(1, 0, 3), 47);
    EXPECT_EQ(result.at(0, 1, 3), 47);
    EXPECT_EQ(result.at(1, 1, 3), 15);
    EXPECT_EQ(result.at(2, 2, 3), 0);

    const bytes_image uniform(6, 4, 4, 77);
    EXPECT_EQ(blurred<simple4>(uniform, 1000), uniform);
    const bytes_image source = random_image(6, 4, 4, 8);
    EXPECT_EQ(blurred<simple4>(source, 0), source);
    EXPECT_EQ(blurred<simple4>(source, -3), source);
}

TEST(ImageBlur, RefusesWhatItCannotBlurSafely)
{
    zev::image_freeimage deep(4, 4);
    deep.convert_to_64_bits();
    zev::image_unified<image_freeimage> photo(std::move(deep));
    EXPECT_THROW(photo.blur(2), zev::exception);
    zev::image_unified<simple4> image(4, 4, true);
    EXPECT_THROW(image.blur(zev::max_filter_radius + 1), zev::exception);
}

TEST(ImageBlur, AQtImageSharingItsPixelsIsDetachedFirst)
{
    const bytes_image source = random_image(8, 6, 4, 1);
    auto shown = to_image<image_crossbreed>(source);
    // QImage copies share one pixel buffer until a writer detaches, so other would change too if
    // blur wrote without detaching.
    const QImage other = shown.impl;
    shown.blur(2);
    EXPECT_EQ(from_image(zev::image_unified<image_crossbreed>{image_crossbreed(other)}), source);
    EXPECT_EQ(difference(tent_blur_reference(source, 2), from_image(shown)), "");
}
}  // namespace
