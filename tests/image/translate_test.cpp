/*
 * Checks three ways to take pixels from an image at an offset: translated, copy and
 * scaled_and_translated_fast. The first tests use small images with results worked out by hand,
 * including sizes of zero and offsets at the limits of int. Two templates then restate the shift
 * and the sampling pixel by pixel, and the last test compares the methods with them over several
 * kinds, sizes, steps and band counts. The two offsets differ in sign: translated subtracts its
 * vertical offset when it looks up a source row, while the sampling adds it.
 */
#include <climits>
#include <vector>

#include <gtest/gtest.h>

#include "image_ops_fixture.h"
#include "toolkit/core/exception.h"

using namespace image_ops_test;

namespace
{
// The value 9 does not occur in the one-row and one-column sources it is used with below, so
// filled pixels stand out.
const zev::pixel<1> fill9{{9}};
}

TEST(ScaledAndTranslatedFast, SimpleKinds)
{
    const simple1 source = grey({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
    // A size of 0 by 0 does not give an empty image: the method chooses a size itself, here 2 by 2
    // for a 3 by 3 source.
    const simple1 corner = source.scaled_and_translated_fast(0, 0, 0, 0, 1.0f, false);
    EXPECT_EQ(corner.size(), QSize(2, 2));
    EXPECT_EQ(row_values(corner, 0), (std::vector<int>{1, 2}));
    EXPECT_EQ(row_values(corner, 1), (std::vector<int>{4, 5}));

    // -0.5 truncates to 0; -1 lies outside and stays 0.
    const simple1 mirrored = source.scaled_and_translated_fast(0, 0, 3, 1, -0.5f, false);
    EXPECT_EQ(row_values(mirrored, 0), (std::vector<int>{1, 1, 0}));

    // Row 0 samples source row -1 and is all zero. Row 1 samples source row 0 from x = 1, giving 2
    // and 3, and then x = 3 lies outside.
    const simple1 shifted = source.scaled_and_translated_fast(1, -1, 3, 3, 1.0f, false);
    EXPECT_EQ(row_values(shifted, 0), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(row_values(shifted, 1), (std::vector<int>{2, 3, 0}));

    // A source without pixels still yields the requested size, filled with zeros.
    const crossbreed empty_qt;
    const crossbreed zeros = empty_qt.scaled_and_translated_fast(0, 0, 4, 3, 1.0f, false);
    EXPECT_EQ(zeros.size(), QSize(4, 3));
    EXPECT_EQ(zeros.impl.pixel(2, 2), 0u);

    // Offsets and steps far outside any image only give zeros.
    const simple1 far = source.scaled_and_translated_fast(INT_MAX, INT_MIN, 3, 3, 1e30f, false);
    EXPECT_EQ(row_values(far, 1), (std::vector<int>{0, 0, 0}));
}

TEST(ScaledAndTranslatedFast, FreeImageKind)
{
    // A FreeImage source only 2 rows high is not sampled at all: the result is opaque black,
    // whereas pixels outside a sampled source are 0 with zero alpha.
    freeimage low(100, 2, 4);
    const freeimage black = low.scaled_and_translated_fast(0, 0, 5, 4, 1.0f, false);
    EXPECT_EQ(black.size(), QSize(5, 4));
    EXPECT_EQ(black.impl.get(4, 3).argb(), 0xFF000000u);

    const freeimage source = random_image<freeimage>(100, 100, 1);
    // With the last argument true the offset of 7 has no effect. Source pixel (0, 0) appears at
    // (25, 25), the middle of the 50 by 50 result, and whatever lies left of or above it is 0.
    const freeimage centred = source.scaled_and_translated_fast(7, 7, 50, 50, 1.0f, true);
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 50; ++x)
        {
            const uint32_t expected = (x >= 25 && y >= 25) ? source.impl.get(x - 25, y - 25).argb() : 0u;
            ASSERT_EQ(centred.impl.get(x, y).argb(), expected) << x << "," << y;
        }
    // A negative height also counts as no size given, and a 100 by 100 source then gives 10 by 10.
    EXPECT_EQ(source.scaled_and_translated_fast(0, 0, 0, -3, 1.0f, false).size(), QSize(10, 10));

    // Eight bytes a pixel cannot be sampled, and the refusal is an exception rather than an empty
    // image. ADD_FAILURE is reached only when nothing was thrown.
    freeimage deep = random_image<freeimage>(8, 8, 2);
    deep.impl.convert_to_64_bits();
    try
    {
        deep.scaled_and_translated_fast(0, 0, 4, 4, 1.0f, false);
        ADD_FAILURE() << "a 64-bit source was sampled";
    }
    catch (const zev::exception& refusal)
    {
        EXPECT_EQ(refusal.message, "ERROR: only 1 and 4 BPP supported");
    }
}

TEST(Translated, ShiftsWithFill)
{
    simple1 row = grey({{1, 2, 3}});
    // The tag and the raw flag show what a result inherits: a shift by nothing keeps both, while a
    // real shift comes back without tags.
    row.tags["a"] = "b";
    row.is_raw = true;
    const simple1 same = row.translated(0, 0, fill9);
    EXPECT_EQ(row_values(same, 0), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(same.tags, row.tags);
    EXPECT_TRUE(same.is_raw);

    // Pixel x takes source pixel x + 1, so the content moves left and the last pixel, which would
    // read x = 3, gets the fill.
    const simple1 left = row.translated(1, 0, fill9);
    EXPECT_EQ(row_values(left, 0), (std::vector<int>{2, 3, 9}));
    EXPECT_TRUE(left.tags.empty());
    EXPECT_EQ(row_values(row.translated(-1, 0, fill9), 0), (std::vector<int>{9, 1, 2}));

    const simple1 column = grey({{1}, {2}, {3}});
    // Vertically the sign is the other way round: row y takes source row y - 1, so a positive
    // offset moves the content down.
    const simple1 down = column.translated(0, 1, fill9);
    EXPECT_EQ((std::vector<int>{at(down, 0, 0), at(down, 0, 1), at(down, 0, 2)}), (std::vector<int>{9, 1, 2}));

    // A shift by the full width or by at least the height leaves only fill. INT_MIN and INT_MAX
    // check that the bounds hold where a plain int addition or negation would overflow.
    for (QPoint offset : {QPoint(3, 0), QPoint(0, -3), QPoint(INT_MIN, 0), QPoint(INT_MAX, INT_MAX)})
        EXPECT_EQ(row_values(row.translated(offset.x(), offset.y(), fill9), 0), (std::vector<int>{9, 9, 9}));
}

TEST(Translated, EveryKindAndBandCount)
{
    const simple3 three = random_image<simple3>(17, 11, 3);
    const simple3 moved = three.translated(2, -3, zev::pixel<3>{{1, 2, 3}});
    // Pixel (0, 0) reads source (0 + 2, 0 + 3). Pixel (16, 0) would read column 18 of 17 and so
    // shows the fill, whose third channel is 3.
    EXPECT_EQ(at(moved, 0, 0, 0), at(three, 2, 3, 0));
    EXPECT_EQ(at(moved, 16, 0, 2), 3);

    const crossbreed qt = random_image<crossbreed>(57, 31, 4);
    // Kept outside the block so that it outlives the single-band setting, which ends with the
    // block before six bands are set.
    std::vector<unsigned char> one;
    {
        band_count count(1);
        one = pixel_bytes(qt.translated(-5, 4, zev::pixel_argb(0x11223344u)));
    }
    band_count count(6);
    EXPECT_EQ(pixel_bytes(qt.translated(-5, 4, zev::pixel_argb(0x11223344u))), one);

    // A FreeImage image of one byte a pixel is refused with an exception; one of four bytes shifts
    // normally.
    freeimage grey8(5, 5, 1);
    EXPECT_THROW(grey8.translated(1, 1, zev::pixel_argb(0u)), zev::exception);
    const freeimage argb = random_image<freeimage>(5, 5, 5);
    EXPECT_EQ(argb.translated(1, 0, zev::pixel_argb(7u)).impl.get(0, 0), argb.impl.get(1, 0));
}

TEST(Copy, WindowsInsideAndOutside)
{
    const simple1 pair = grey({{1, 2}});
    // The window starts one column left of the image, so its first pixel is fill and the source
    // follows.
    EXPECT_EQ(row_values(pair.copy(-1, 0, 3, 1, fill9), 0), (std::vector<int>{9, 1, 2}));
    // A 0 by 0 window gives a result of the source's own size.
    EXPECT_EQ(pair.copy(0, 0, 0, 0, fill9).size(), QSize(2, 1));
    EXPECT_EQ(row_values(pair.copy(INT_MAX, INT_MIN, 2, 1, fill9), 0), (std::vector<int>{9, 9}));

    freeimage grey8(6, 6, 1);
    // A window wholly outside reads no source pixel, so even a one-byte source works and the
    // result has four bytes a pixel in the fill colour. The overlapping window below has to read
    // the source through get, whose assertion demands four bytes.
    const freeimage outside = grey8.copy(10, 10, 2, 2, zev::pixel_argb(0xFF0000FFu));
    EXPECT_EQ(outside.bytes_per_pixel(), 4);
    EXPECT_EQ(outside.impl.get(1, 1).argb(), 0xFF0000FFu);
    EXPECT_THAT_ASSERTION(grey8.copy(0, 0, 2, 2, zev::pixel_argb(0u)), "bpp_==4",
                          "zev::pixel_argb& zev::image_freeimage::get(int, int) const");

    const crossbreed qt = random_image<crossbreed>(8, 6, 6);
    // On an 8 by 6 image the window covers columns 5 to 8 and rows 4 to 7, so only its first three
    // columns and first two rows hold source pixels.
    const crossbreed window = qt.copy(5, 4, 4, 4, zev::pixel_argb(0x01020304u));
    EXPECT_EQ(window.impl.pixel(0, 0), qt.impl.pixel(5, 4));
    EXPECT_EQ(window.impl.pixel(2, 1), qt.impl.pixel(7, 5));
    EXPECT_EQ(window.impl.pixel(3, 0), 0x01020304u);
    EXPECT_EQ(window.impl.pixel(0, 2), 0x01020304u);
}

namespace
{
// The shift written out pixel by pixel.
template <typename Image, typename Pixel>
void expect_translated(const Image& source, int dx, int dy, const Pixel& fill)
{
    const Image moved = source.translated(dx, dy, fill);
    const int bytes = source.bytes_per_pixel();
    // The fill is compared byte by byte in memory order, so one template serves the byte pixels as
    // well as the argb ones.
    const auto* value = reinterpret_cast<const unsigned char*>(&fill);
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x)
        {
            // The horizontal offset is added and the vertical one subtracted. With dx = 3 and dy =
            // -2, pixel (0, 0) reads source (3, 2).
            const int sx = x + dx, sy = y - dy;
            const bool inside = sx >= 0 && sx < source.width() && sy >= 0 && sy < source.height();
            for (int c = 0; c < bytes; ++c)
                ASSERT_EQ(at(moved, x, y, c), inside ? at(source, sx, sy, c) : value[c])
                    << dx << "," << dy << " at " << x << "," << y;
        }
}

// Sampling written out pixel by pixel: truncated positions, 0 outside.
template <typename Image>
void expect_sampled(const Image& source, int offset_x, int offset_y, int width, int height, float step)
{
    const Image result = source.scaled_and_translated_fast(offset_x, offset_y, width, height, step, false);
    ASSERT_EQ(result.size(), QSize(width, height));
    auto index = [](float position, int count) {
        // The range is tested before the conversion, since turning a float that int cannot hold
        // into an int is undefined. Positions between -1 and 0 truncate to 0 and count as inside;
        // -1 itself does not.
        return position > -1.0f && position < float(count) ? int(position) : -1;
    };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            // With offset 3 and step 2.3, x = 1 gives 5.3 and so column 5. Grouping the float
            // arithmetic differently could round a position to the other side of a whole number.
            const int sx = index(float(x) * step + float(offset_x), source.width());
            const int sy = index(float(y) * step + float(offset_y), source.height());
            for (int c = 0; c < source.bytes_per_pixel(); ++c)
                ASSERT_EQ(at(result, x, y, c), sx >= 0 && sy >= 0 ? at(source, sx, sy, c) : 0)
                    << offset_x << "," << offset_y << " step " << step << " at " << x << "," << y;
        }
}

TEST(Translated, MatchesThePixelByPixelRuleOnOddSizesAndBandCounts)
{
    // The offset of 1000 exceeds every width used, and 7 is the full height of the smallest image,
    // so results made of nothing but fill are covered too.
    const QPoint offsets[] = {{3, -2}, {-5, 7}, {0, 1}, {1000, 0}};
    for (int bands : {1, 8})
    {
        band_count count(bands);
        // All dimensions are odd, and the first size has 7 rows for 8 bands, fewer rows than
        // bands.
        for (const QSize size : {QSize(1, 7), QSize(37, 11), QSize(203, 101)})
        {
            const simple1 one = random_image<simple1>(size.width(), size.height(), 1);
            const simple3 three = random_image<simple3>(size.width(), size.height(), 2);
            const simple4 four = random_image<simple4>(size.width(), size.height(), 3);
            const freeimage photo = random_image<freeimage>(size.width(), size.height(), 4);
            const crossbreed shown = random_image<crossbreed>(size.width(), size.height(), 5);
            for (const QPoint& offset : offsets)
            {
                expect_translated(one, offset.x(), offset.y(), fill9);
                expect_translated(three, offset.x(), offset.y(), zev::pixel<3>{{1, 2, 3}});
                expect_translated(four, offset.x(), offset.y(), zev::pixel<4>{{4, 5, 6, 7}});
                expect_translated(photo, offset.x(), offset.y(), zev::pixel_argb(0x8090A0B0u));
                expect_translated(shown, offset.x(), offset.y(), zev::pixel_argb(0x0A0B0C0Du));
            }
            for (float step : {1.0f, 0.7f, 2.3f, -0.5f})
            {
                // The results are larger than the source, so sampling runs past the right and
                // bottom edges even at step 1.
                expect_sampled(one, 3, -2, size.width() + 4, size.height() + 1, step);
                expect_sampled(four, -4, 1, size.width(), size.height() + 3, step);
                if (size.width() > 2 && size.height() > 2)  // smaller FreeImage sources give black
                    expect_sampled(photo, 2, 5, size.width() + 2, size.height(), step);
                expect_sampled(shown, -1, -1, size.width(), size.height(), step);
            }
        }
    }
}
}  // namespace
