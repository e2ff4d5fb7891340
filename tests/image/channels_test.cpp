#include <vector>

#include <gtest/gtest.h>

#include "image_ops_fixture.h"
#include "toolkit/core/exception.h"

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
            ASSERT_EQ(at(two, x, y, 0), 0);
            ASSERT_EQ(at(two, x, y, 3), 255);
        }
}
}  // namespace

TEST(Pack, ChannelsAndSizes)
{
    const simple1 red = grey({{10, 20}, {30, 40}});
    const simple1 green = grey({{1, 2}, {3, 4}});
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
    EXPECT_EQ(qt.impl.pixel(1, 1), 0xFF280000u);

    freeimage fi = random_image<freeimage>(5, 5, 6);
    fi.pack(red, green, random_image<simple1>(1, 2, 7));
    EXPECT_EQ(fi.size(), QSize(2, 2));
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
    simple4().unpack_rg(r, g);
    EXPECT_TRUE(r.empty());
}

TEST(Unpack, GreyAndEmptyFreeImageSources)
{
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
    const int width = red->width(), height = red->height();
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
    force_baseline forced(setting.baseline);
    band_count bands(setting.bands);
    const simple1 red = random_image<simple1>(size.width(), size.height(), 11);
    const simple1 green = random_image<simple1>(size.width(), size.height(), 12);
    const simple1 blue = random_image<simple1>(size.width(), size.height(), 13);
    const simple1 other = random_image<simple1>(size.width() + 1, size.height(), 14);

    Image image = random_image<Image>(size.width(), size.height(), 15);  // reused in place where the kind allows
    image.pack(red, green, blue);
    expect_packed(image, &red, &green, &blue);
    image.pack(red, green);
    expect_packed(image, &red, &green, nullptr);
    image.pack(red, other, blue);
    expect_packed(image, &red, &other, &blue);

    const Image source = random_image<Image>(size.width(), size.height(), 16);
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
        check_round_trip<freeimage>(1531, 1901);
    }
}
}  // namespace
