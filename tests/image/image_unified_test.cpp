/*
 * Checks zev::image_unified over its five kinds of pixel storage: what the constructors allocate
 * and fill, how sizes and row distances follow from the pixel depth, and what copies and moves do
 * to pixels, tags and flags. The copy and move tests are typed, so each body runs once per kind.
 * They compare row addresses to tell a deep copy from a handover of the same pixels.
 */
#include <cstdint>
#include <cstring>

#include <gtest/gtest.h>

#include "image_fixture.h"
#include "image_ops_fixture.h"
#include "toolkit/image/image_unified.h"

namespace
{
using image_ops_test::crossbreed;
using image_ops_test::freeimage;
using image_ops_test::simple1;
using image_ops_test::simple3;
using image_ops_test::simple4;

// Compares the start of each pixel with the pattern. A pattern shorter than the pixel leaves its
// remaining bytes unchecked, a longer one would read past the last pixel, and an empty image gives
// true.
template <typename Value>
bool every_byte_is(const Value& image, std::initializer_list<unsigned char> pixel)
{
    const int bytes = image.bytes_per_pixel();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (std::memcmp(image.scan_line(y) + x * bytes, pixel.begin(), pixel.size()) != 0)
                return false;
    return true;
}

// The kinds x constructors table: size, depth and what is written.
TEST(ImageUnified, SizedConstructorsOfEveryKind)
{
    EXPECT_EQ(simple1(3, 2).size(), QSize(3, 2));
    EXPECT_EQ(simple1(3, 2).bytes_per_pixel(), 1);
    EXPECT_EQ(simple3(3, 2).bytes_per_pixel(), 3);
    EXPECT_EQ(simple4(3, 2).bytes_per_pixel(), 4);
    EXPECT_EQ(crossbreed(3, 2).bytes_per_pixel(), 4);
    EXPECT_EQ(crossbreed(3, 2).impl.format(), QImage::Format_ARGB32);
    // Zeroed even without the fill flag, alpha included, whereas the filled four-byte kinds below
    // get an alpha of 255.
    const freeimage zeroed(3, 2);
    EXPECT_EQ(zeroed.bytes_per_pixel(), 4);
    EXPECT_TRUE(every_byte_is(zeroed, {0, 0, 0, 0}));

    EXPECT_TRUE(every_byte_is(simple1(3, 2, true), {0}));
    EXPECT_TRUE(every_byte_is(simple3(4, 4, true), {0, 0, 0}));
    EXPECT_TRUE(every_byte_is(simple4(3, 2, true), {0, 0, 0, 255}));
    EXPECT_TRUE(every_byte_is(crossbreed(3, 3, true), {0, 0, 0, 255}));

    // One side of 0 is enough to make an image empty, with or without the fill.
    for (const QSize& empty : {QSize(0, 0), QSize(0, 5), QSize(5, 0)})
    {
        EXPECT_TRUE(simple1(empty.width(), empty.height()).empty());
        EXPECT_TRUE(simple4(empty.width(), empty.height(), true).empty());
        EXPECT_TRUE(freeimage(empty.width(), empty.height()).empty());
        EXPECT_TRUE(crossbreed(empty.width(), empty.height(), true).empty());
    }
    EXPECT_TRUE(freeimage().empty());
    EXPECT_EQ(freeimage().bytes_per_pixel(), 0);
}

// Each side is replaced by 10 on its own: (7, 0) becomes 7 x 10, and a negative side is treated
// like 0.
TEST(ImageUnified, CreateReplacesSizesBelowOne)
{
    EXPECT_EQ(simple1::create(0, -3).size(), QSize(10, 10));
    EXPECT_EQ(simple4::create(7, 0).size(), QSize(7, 10));
    const crossbreed white = crossbreed::create(-1, 2);
    EXPECT_EQ(white.size(), QSize(10, 2));
    EXPECT_TRUE(every_byte_is(white, {255, 255, 255, 255}));
}

TEST(ImageUnified, SizesAndRectangles)
{
    const freeimage photo(640, 480);
    EXPECT_EQ(photo.rect(), QRect(0, 0, 640, 480));
    EXPECT_EQ(photo.size_in_bytes(), 1228800);
    EXPECT_EQ(photo.pitch(), 640 * 4);
    // Rows are packed without padding: 5 pixels of 3 bytes put the next row 15 bytes on, although
    // 15 is not a multiple of 4.
    const simple3 planes(5, 2);
    EXPECT_EQ(planes.size_in_bytes(), 30);
    EXPECT_EQ(planes.scan_line(1) - planes.scan_line(0), 15);
}

// An empty fixture that exists only to carry the type list. A kind added to every_kind runs
// through all the typed tests.
template <typename Value>
class ImageValueCopies : public ::testing::Test
{
};
using every_kind = ::testing::Types<simple1, simple3, simple4, freeimage, crossbreed>;
TYPED_TEST_SUITE(ImageValueCopies, every_kind);

TYPED_TEST(ImageValueCopies, CopiesAreDeepAndCarryTagsAndFlags)
{
    TypeParam source(4, 3);
    // Rows are filled with 0x11, 0x22 and 0x33, so the 0x22 expected further down is the untouched
    // start of row 1.
    for (int y = 0; y < 3; ++y)
        std::memset(source.scan_line(y), 0x11 * (y + 1), static_cast<size_t>(4 * source.bytes_per_pixel()));
    source.tags["Orientation"] = "Rotate 90 CW";
    source.is_jpeg = true;

    const TypeParam copy(source);
    EXPECT_NE(copy.scan_line(0), source.scan_line(0));
    EXPECT_EQ(std::memcmp(copy.scan_line(2), source.scan_line(2), 4 * size_t(source.bytes_per_pixel())), 0);
    EXPECT_EQ(copy.tags, source.tags);
    EXPECT_TRUE(copy.is_jpeg);

    // Starts at another size, so the assignment has to replace the old pixels and not just copy
    // over them.
    TypeParam assigned(1, 1);
    assigned = source;
    EXPECT_EQ(assigned.size(), QSize(4, 3));
    EXPECT_NE(assigned.scan_line(0), source.scan_line(0));
    assigned.scan_line(1)[0] = 0x77;
    EXPECT_EQ(source.scan_line(1)[0], 0x22);
    EXPECT_EQ(assigned.tags.at("Orientation"), "Rotate 90 CW");
    EXPECT_TRUE(assigned.is_jpeg);

    assigned = assigned;  // self-assignment keeps everything
    EXPECT_EQ(assigned.scan_line(1)[0], 0x77);
}

TYPED_TEST(ImageValueCopies, MovesTakeThePixelsAndTheTags)
{
    TypeParam source(4, 3);
    // Taken through a const view, because QImage's non-const scanLine may detach and so change the
    // very address being compared.
    const unsigned char* const pixels = std::as_const(source).scan_line(0);
    source.tags["ColorSpace"] = "Uncalibrated";
    source.is_raw = true;

    TypeParam target(1, 1);
    target = std::move(source);
    EXPECT_EQ(std::as_const(target).scan_line(0), pixels);
    EXPECT_EQ(target.tags.size(), 1u);
    EXPECT_TRUE(target.is_raw);
    // Reading the moved-from source is intended: its tags must be gone, not merely copied.
    EXPECT_TRUE(source.tags.empty());

    TypeParam constructed(std::move(target));
    EXPECT_EQ(std::as_const(constructed).scan_line(0), pixels);
    EXPECT_TRUE(target.tags.empty());
}

TEST(ImageUnified, MovedFromSimpleImageHoldsNoPixels)
{
    simple1 source(3, 3, true);
    simple1 target;
    target = std::move(source);
    // The source must let go of the buffer, or two images would own the same memory.
    EXPECT_EQ(source.impl.pixel_count, 0);
    EXPECT_EQ(source.impl.buffer, nullptr);
}

TEST(ImageUnified, RowsAreTypedPixelsOfTheKind)
{
    simple4 planes(2, 2, true);
    planes.row(1)[1] = zev::pixel<4>{{1, 2, 3, 4}};
    // Pixel 1 of a four-byte row starts at byte 4.
    EXPECT_EQ(planes.scan_line(1)[4], 1);

    freeimage grey(zev::image_freeimage(3, 3, static_cast<unsigned char>(5)));
    // The exception is a plain std::string, which a handler for std::exception does not catch.
    // scan_line still reads such an image byte by byte.
    EXPECT_THROW(grey.row(0), std::string);  // pixel_argb rows of a 1-byte image
    EXPECT_EQ(grey.scan_line(2)[2], 5);
}
}  // namespace
