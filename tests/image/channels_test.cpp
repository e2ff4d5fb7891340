/*
 * Tests packing grey planes into four-channel images and unpacking them again, for simple4,
 * freeimage and crossbreed. Channel 0 is blue, 1 green, 2 red and 3 a constant 255, and the red
 * plane decides the size. Small cases with worked values come first; check_kernels then compares
 * the image methods with the rule written out pixel by pixel, under each kernel_setting. Last,
 * check_row_kernels calls the row functions directly, with streaming stores, on rows at many
 * alignments.
 */
#include <algorithm>
#include <iterator>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include <emmintrin.h>

#include "image_ops_fixture.h"
#include "toolkit/core/exception.h"
#include "toolkit/core/simd_features.h"
#include "toolkit/image/channels_kernel.h"

using namespace image_ops_test;

namespace
{
template <typename Image>
void check_round_trip(int width, int height)
{
    const simple1 red = random_image<simple1>(width, height, 1);
    const simple1 green = random_image<simple1>(width, height, 2);
    const simple1 blue = random_image<simple1>(width, height, 3);
    Image image;
    image.pack(red, green, blue);
    simple1 r, g, b;
    image.unpack_rgb(r, g, b);
    EXPECT_EQ(pixel_bytes(r), pixel_bytes(red));
    EXPECT_EQ(pixel_bytes(g), pixel_bytes(green));
    EXPECT_EQ(pixel_bytes(b), pixel_bytes(blue));

    Image two;
    two.pack(red, green);
    simple1 r2, g2;
    two.unpack_rg(r2, g2);
    EXPECT_EQ(pixel_bytes(r2), pixel_bytes(red));
    EXPECT_EQ(pixel_bytes(g2), pixel_bytes(green));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            // A missing blue plane must be written as 0, not left as whatever the new pixels held.
            ASSERT_EQ(at(two, x, y, 0), 0);
            ASSERT_EQ(at(two, x, y, 3), 255);
        }
}
}  // namespace

TEST(Pack, ChannelsAndSizes)
{
    const simple1 red = grey({{10, 20}, {30, 40}});
    const simple1 green = grey({{1, 2}, {3, 4}});
    // The image already has the size of the planes, so the checks below show that packing drops
    // the old tags and JPEG mark even when no resize is needed.
    simple4 image = random_image<simple4>(2, 2, 4);
    image.tags["x"] = "y";
    image.is_jpeg = true;
    image.pack(red, green);
    EXPECT_EQ((std::vector<int>{at(image, 0, 0, 0), at(image, 0, 0, 1), at(image, 0, 0, 2), at(image, 0, 0, 3)}),
              (std::vector<int>{0, 1, 10, 255}));
    EXPECT_TRUE(image.tags.empty());
    EXPECT_FALSE(image.is_jpeg);

    crossbreed qt;
    qt.pack(red, random_image<simple1>(3, 3, 5));
    EXPECT_EQ(qt.size(), QSize(2, 2));
    // The 3 x 3 green does not match the 2 x 2 red and counts as 0, as does the blue that was not
    // given; red 40 is 0x28.
    EXPECT_EQ(qt.impl.pixel(1, 1), 0xFF280000u);

    freeimage fi = random_image<freeimage>(5, 5, 6);
    fi.pack(red, green, random_image<simple1>(1, 2, 7));
    EXPECT_EQ(fi.size(), QSize(2, 2));
    // Column 1 of row 0: red 20 is 0x14, green 2 is 0x02, and the 1 x 2 blue counts as 0.
    EXPECT_EQ(fi.impl.get(1, 0).argb(), 0xFF140200u);

    simple4 emptied = random_image<simple4>(4, 4, 8);
    emptied.pack(simple1(), simple1());
    EXPECT_TRUE(emptied.empty());
    crossbreed emptied_qt = random_image<crossbreed>(4, 4, 9);
    emptied_qt.pack(simple1(), simple1());
    EXPECT_TRUE(emptied_qt.empty());
}

TEST(Pack, UnpackGivesThePlanesBack)
{
    // 17 and 33 are one past a multiple of 16, and a width of 1 never fills a vector, so the
    // leftover pixels of a row are covered too.
    for (QSize size : {QSize(17, 5), QSize(1, 9), QSize(33, 1)})
    {
        check_round_trip<simple4>(size.width(), size.height());
        check_round_trip<freeimage>(size.width(), size.height());
        check_round_trip<crossbreed>(size.width(), size.height());
    }
}

TEST(Unpack, PlanesTakeTheSourceSize)
{
    const simple4 image = random_image<simple4>(7, 3, 10);
    // A plane that already has the source's size keeps its tags; green, of another size, loses
    // them.
    simple1 red(7, 3);
    red.tags["keep"] = "me";
    simple1 green(2, 2);
    green.tags["lose"] = "me";
    simple1 blue;
    image.unpack_rgb(red, green, blue);
    EXPECT_EQ(red.tags.count("keep"), 1u);
    EXPECT_TRUE(green.tags.empty());
    EXPECT_EQ(green.size(), QSize(7, 3));
    EXPECT_EQ(blue.size(), QSize(7, 3));
    EXPECT_EQ(at(blue, 6, 2), at(image, 6, 2, 0));

    simple1 r(1, 1), g(1, 1);
    // An empty simple4 empties the red plane, unlike the empty freeimage in the next test, which
    // leaves the planes as they were.
    simple4().unpack_rg(r, g);
    EXPECT_TRUE(r.empty());
}

TEST(Unpack, GreyAndEmptyFreeImageSources)
{
    // One byte a pixel: the grey goes to red, and green and blue are filled with 0.
    freeimage grey8(7, 3, 1);
    fill_random(grey8, 11);
    simple1 red, green, blue;
    grey8.unpack_rgb(red, green, blue);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 7; ++x)
        {
            ASSERT_EQ(at(red, x, y), at(grey8, x, y));
            ASSERT_EQ(at(green, x, y), 0);
            ASSERT_EQ(at(blue, x, y), 0);
        }

    simple1 untouched = grey({{5, 5}, {5, 5}});
    simple1 other = grey({{6, 6}, {6, 6}});
    freeimage().unpack_rg(untouched, other);
    EXPECT_EQ(untouched.size(), QSize(2, 2));
    EXPECT_EQ(at(untouched, 1, 1), 5);

    freeimage deep = random_image<freeimage>(4, 4, 12);
    deep.impl.convert_to_64_bits();
    EXPECT_THROW(deep.unpack_rg(untouched, other), zev::exception);
}

namespace
{
// One way to run check_kernels: whether the baseline code is forced, and the band count to work
// with.
struct kernel_setting
{
    bool baseline;
    int bands;
};

const kernel_setting kernel_settings[] = {{false, 1}, {false, 8}, {true, 1}, {true, 8}};

// Odd sizes, below and above the size whose bands go to the workers.
const QSize odd_sizes[] = {{1, 5}, {33, 1}, {67, 13}, {211, 97}};

// The packing written out pixel by pixel: blue, green, red and 255, a missing
// or mis-sized plane giving 0.
template <typename Image>
void expect_packed(const Image& image, const simple1* red, const simple1* green, const simple1* blue)
{
    // Red gives the size and must not be null; green and blue may be.
    const int width = red->width(), height = red->height();
    // A failed ASSERT leaves only this function; the caller goes on with its next check.
    ASSERT_EQ(image.width(), width);
    ASSERT_EQ(image.height(), height);
    auto value = [&](const simple1* plane, int x, int y) {
        return plane && plane->width() == width && plane->height() == height ? at(*plane, x, y) : 0;
    };
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const int expected[4] = {value(blue, x, y), value(green, x, y), value(red, x, y), 255};
            for (int c = 0; c < 4; ++c)
                ASSERT_EQ(at(image, x, y, c), expected[c]) << x << "," << y << " channel " << c;
        }
}

template <typename Image>
void check_kernels(QSize size, const kernel_setting& setting)
{
    SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height() << (setting.baseline ? " baseline" : " avx2")
                                    << " " << setting.bands << " bands");
    // Both objects last to the end of the function, so every pack and unpack below runs under this
    // setting.
    force_baseline forced(setting.baseline);
    band_count bands(setting.bands);
    const simple1 red = random_image<simple1>(size.width(), size.height(), 11);
    const simple1 green = random_image<simple1>(size.width(), size.height(), 12);
    const simple1 blue = random_image<simple1>(size.width(), size.height(), 13);
    // One column wider than red, so as the green plane it counts as missing.
    const simple1 other = random_image<simple1>(size.width() + 1, size.height(), 14);

    Image image = random_image<Image>(size.width(), size.height(), 15);  // reused in place where the kind allows
    image.pack(red, green, blue);
    expect_packed(image, &red, &green, &blue);
    // The image still holds the blue of the pack before, so a blue channel left unwritten would
    // show up here.
    image.pack(red, green);
    expect_packed(image, &red, &green, nullptr);
    image.pack(red, other, blue);
    expect_packed(image, &red, &other, &blue);

    const Image source = random_image<Image>(size.width(), size.height(), 16);
    // The planes start in different states: without a size, with a wrong one and, for r2, with the
    // right size and old values that have to be overwritten.
    simple1 r, g, b = random_image<simple1>(3, 3, 17);
    source.unpack_rgb(r, g, b);
    simple1 r2 = random_image<simple1>(size.width(), size.height(), 18), g2;
    source.unpack_rg(r2, g2);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
        {
            ASSERT_EQ(at(r, x, y), at(source, x, y, 2)) << x << "," << y;
            ASSERT_EQ(at(g, x, y), at(source, x, y, 1)) << x << "," << y;
            ASSERT_EQ(at(b, x, y), at(source, x, y, 0)) << x << "," << y;
            ASSERT_EQ(at(r2, x, y), at(source, x, y, 2)) << x << "," << y;
            ASSERT_EQ(at(g2, x, y), at(source, x, y, 1)) << x << "," << y;
        }
}

TEST(ChannelKernels, BothBuildsMatchThePixelByPixelRuleOnOddSizes)
{
    for (const kernel_setting& setting : kernel_settings)
        for (const QSize& size : odd_sizes)
        {
            check_kernels<simple4>(size, setting);
            check_kernels<freeimage>(size, setting);
            check_kernels<crossbreed>(size, setting);
        }
}
}  // namespace

namespace
{
// Large enough that packing and unpacking write with streaming stores.
TEST(ChannelKernels, StreamedSizesRoundTripBothBuildsAndBandCounts)
{
    for (const kernel_setting& setting : kernel_settings)
    {
        SCOPED_TRACE(testing::Message() << (setting.baseline ? "baseline " : "avx2 ") << setting.bands << " bands");
        force_baseline forced(setting.baseline);
        band_count bands(setting.bands);
        // 1531 x 1901 is 2,910,431 pixels; the odd width leaves 27 pixels after 47 steps of 32.
        check_round_trip<freeimage>(1531, 1901);
    }
}
}  // namespace

namespace
{
// The row kernels with streaming stores asked for, on rows at every offset
// from a 32-byte boundary: planes whose rows are aligned alike, and planes
// aligned apart (written with ordinary stores), run lengths around the vector
// steps. A streaming store to an unaligned address would fault.
template <typename Interleave, typename Deinterleave>
void check_row_kernels(Interleave interleave, Deinterleave deinterleave)
{
    const int widths[] = {0, 1, 7, 15, 16, 17, 31, 32, 33, 47, 63, 64, 65, 100, 131};
    // Each red offset is tried with the other planes aligned alike, 16 bytes apart and one byte
    // apart: 17 gives 17, 1 and 18.
    const int offsets[] = {0, 1, 4, 8, 16, 17, 28, 31};
    std::mt19937 random(21);
    for (int width : widths)
        for (int red_at : offsets)
            for (int other_at : {red_at, (red_at + 16) % 32, (red_at + 1) % 32})
                for (bool with_blue : {true, false})
                {
                    SCOPED_TRACE(testing::Message() << "width " << width << ", red at " << red_at << ", others at "
                                                    << other_at << (with_blue ? ", three planes" : ", two planes"));
                    // Room for the widest row, 131, at the farthest offset, 31, with spare bytes
                    // behind it for the check on writes past the end.
                    alignas(32) unsigned char pixels[4 * 131 + 64];
                    alignas(32) unsigned char planes[3][131 + 64];
                    for (unsigned char& byte : pixels)
                        byte = static_cast<unsigned char>(random());
                    // 0xA5 marks bytes not yet written; the byte behind each row is compared with
                    // it after the call.
                    for (auto& plane : planes)
                        std::fill(std::begin(plane), std::end(plane), 0xA5);
                    unsigned char* red = planes[0] + red_at;
                    unsigned char* green = planes[1] + other_at;
                    unsigned char* blue = with_blue ? planes[2] + other_at : nullptr;
                    // The pixels start at byte 3 of an aligned buffer, so the reads must cope with
                    // an unaligned source. Planes go in as red, green, blue here, while interleave
                    // below takes blue, green, red.
                    deinterleave(pixels + 3, red, green, blue, width, true);
                    for (int x = 0; x < width; ++x)
                    {
                        ASSERT_EQ(red[x], pixels[3 + 4 * x + 2]) << x;
                        ASSERT_EQ(green[x], pixels[3 + 4 * x + 1]) << x;
                        if (with_blue)
                        {
                            ASSERT_EQ(blue[x], pixels[3 + 4 * x]) << x;
                        }
                    }
                    // Nothing written past the row.
                    EXPECT_EQ(red[width], 0xA5);
                    EXPECT_EQ(green[width], 0xA5);
                    if (with_blue)
                    {
                        EXPECT_EQ(blue[width], 0xA5);
                    }

                    // Packing back into rows of four-byte pixels at every four-byte offset.
                    if (with_blue && other_at == red_at)
                    {
                        alignas(32) unsigned char packed[4 * 131 + 64];
                        std::fill(std::begin(packed), std::end(packed), 0xA5);
                        // Rounds the offset down to a whole pixel: 17 becomes 16 and 31 becomes
                        // 28.
                        unsigned char* out = packed + 4 * (red_at / 4);
                        interleave(blue, green, red, out, width, true);
                        for (int x = 0; x < width; ++x)
                        {
                            ASSERT_EQ(out[4 * x], blue[x]) << x;
                            ASSERT_EQ(out[4 * x + 1], green[x]) << x;
                            ASSERT_EQ(out[4 * x + 2], red[x]) << x;
                            ASSERT_EQ(out[4 * x + 3], 255) << x;
                        }
                        EXPECT_EQ(out[4 * width], 0xA5);
                    }
                }
    // Streaming stores are weakly ordered; the fence puts them before whatever is stored later.
    // The checks above do not need it, since a thread sees its own stores.
    _mm_sfence();
}

TEST(ChannelKernels, StreamedRowsAtEveryAlignment)
{
    {
        SCOPED_TRACE("baseline");
        check_row_kernels(zev::channel_kernel::baseline::interleave, zev::channel_kernel::baseline::deinterleave);
    }
    // The AVX2 functions are called directly, with no dispatch in between, so they may run only
    // where the processor has those instructions.
    if (zev::simd_features::get().avx2)
    {
        SCOPED_TRACE("avx2");
        check_row_kernels(zev::channel_kernel::avx2::interleave, zev::channel_kernel::avx2::deinterleave);
    }
}
}  // namespace
