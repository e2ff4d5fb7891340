/*
 * Checks how image_simple lays out, copies and moves its pixels, how it fills them from files and
 * FreeImage bitmaps, and that aligned_buffer keeps the same layout. The block at buffer is 32
 * bytes larger than the pixels, and data is a 16-byte aligned address inside it with at least 16
 * bytes left after the last pixel. Pointer comparisons show whether a block was reused, replaced
 * or taken over. The conversion tests use the unequal colour samples 31, 20 and 10, so a swapped
 * channel order is noticed.
 */
#include <cstdint>
#include <new>

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "toolkit/core/exception.h"
#include "toolkit/image/image_freeimage.h"
#include "toolkit/image/image_simple.h"
#include "toolkit/image/image_unified.h"

namespace
{
// Aligning data uses up part of the 32 extra bytes and the rest follows the pixels. If data lies
// 12 bytes into the block, 20 bytes remain; fewer than 16 counts as a failure, as does any
// non-zero byte among them.
template <int N>
bool spare_bytes_are_zero(const zev::image_simple<N>& image)
{
    const auto* after = reinterpret_cast<const unsigned char*>(image.data) + image.size_in_bytes();
    const auto* end = static_cast<const unsigned char*>(image.buffer) + image.size_in_bytes() + 32;
    if (end - after < 16)
        return false;
    for (; after < end; ++after)
        if (*after != 0)
            return false;
    return true;
}

TEST(ImageSimple, DataIsAlignedWithZeroedSpareBytesForEverySize)
{
    // The sizes give pixel data that ends both on and off a 16-byte boundary, for instance 16 and
    // 17 bytes in one channel.
    for (int width : {1, 3, 7, 16, 17})
        for (int height : {1, 2, 5})
        {
            zev::image_simple<1> one(width, height);
            zev::image_simple<3> three(width, height);
            zev::image_simple<4> four(width, height);
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(one.data) % 16, 0u);
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(three.data) % 16, 0u);
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(four.data) % 16, 0u);
            EXPECT_TRUE(spare_bytes_are_zero(one)) << width << "x" << height;
            EXPECT_TRUE(spare_bytes_are_zero(three)) << width << "x" << height;
            EXPECT_TRUE(spare_bytes_are_zero(four)) << width << "x" << height;
            EXPECT_EQ(four.pixel_count, int64_t(width) * height);
        }
}

TEST(ImageSimple, SizesWithoutPixelsAllocateNothingAndImpossibleSizesThrow)
{
    zev::image_simple<1> no_columns(0, 5);
    EXPECT_EQ(no_columns.buffer, nullptr);
    EXPECT_EQ(no_columns.data, nullptr);
    EXPECT_EQ(no_columns.pixel_count, 0);
    // Copying an image without pixels must not allocate either.
    const zev::image_simple<1> copy(no_columns);
    EXPECT_EQ(copy.buffer, nullptr);

    EXPECT_THROW(zev::image_simple<4>(-1, 5), std::bad_alloc);
    // 2^31 - 1 squared pixels: the 64-bit count is right and the allocation
    // is refused, not wrapped around to a small block.
    EXPECT_THROW(zev::image_simple<4>(INT32_MAX, INT32_MAX), std::bad_alloc);
}

TEST(ImageSimple, CopiesAreDeepMovesTakeThePixels)
{
    zev::image_simple<3> source(4, 3, 9);
    zev::image_simple<3> copy(source);
    ASSERT_NE(copy.data, source.data);
    copy.data[0][0] = 1;
    EXPECT_EQ(source.data[0][0], 9);

    zev::image_simple<3> smaller(1, 1, 0);
    smaller = source;  // another size: a new block
    EXPECT_EQ(smaller.width, 4);
    EXPECT_EQ(smaller.pixel_count, 12);
    EXPECT_NE(smaller.data, source.data);
    EXPECT_EQ(smaller.data[11][2], 9);

    // 3 by 4 and 4 by 3 both make 12 pixels, so the block fits as it is, but width and height
    // still have to be taken from the source.
    zev::image_simple<3> same_size(3, 4, 0);
    void* const kept = same_size.buffer;
    same_size = source;  // same pixel count: the block is reused
    EXPECT_EQ(same_size.buffer, kept);
    EXPECT_EQ(same_size.width, 4);
    EXPECT_EQ(same_size.data[5][1], 9);

    auto* const pixels = source.data;
    zev::image_simple<3> moved(std::move(source));
    EXPECT_EQ(moved.data, pixels);
    EXPECT_EQ(source.pixel_count, 0);
    EXPECT_EQ(source.buffer, nullptr);

    smaller = std::move(moved);
    EXPECT_EQ(smaller.data, pixels);
    EXPECT_EQ(moved.buffer, nullptr);
}

TEST(ImageSimple, FileConstructorsConvertTheChannels)
{
    QTemporaryDir folder;
    const QString path = folder.filePath("pixel.png");
    QImage file(2, 1, QImage::Format_ARGB32);
    // Format_ARGB32 is not premultiplied, so the alpha of 200 leaves 31, 20 and 10 unchanged in
    // the file.
    file.setPixel(0, 0, qRgba(31, 20, 10, 200));
    file.setPixel(1, 0, qRgba(255, 255, 255, 255));
    ASSERT_TRUE(file.save(path));

    const exif_tag_map no_tags;
    // The spaces around the path are deliberate: the constructor has to drop them to find the
    // file.
    const zev::image_simple<1> grey("  " + path + " ", false, no_tags);
    ASSERT_EQ(grey.width, 2);
    EXPECT_EQ(grey.data[0][0], 20);  // (10 + 20 + 31) / 3
    EXPECT_EQ(grey.data[1][0], 255);

    const zev::image_simple<3> rgb(path, false, no_tags);
    EXPECT_EQ(rgb.data[0], (zev::pixel<3>{{31, 20, 10}}));

    // Four channels come out blue first with alpha last, whereas the three-channel load above puts
    // red first.
    const zev::image_simple<4> bgra(path, false, no_tags);
    EXPECT_EQ(bgra.data[0], (zev::pixel<4>{{10, 20, 31, 200}}));

    // A file that cannot be loaded gives an empty image, not an exception, so callers have to look
    // at the size.
    const zev::image_simple<4> missing(folder.filePath("missing.png"), false, no_tags);
    EXPECT_EQ(missing.width, 0);
    EXPECT_EQ(missing.height, 0);
    EXPECT_EQ(missing.buffer, nullptr);
}

TEST(ImageSimple, FromFreeImageCopiesRowsOrConvertsAndLeavesTheSourceAlone)
{
    // 5 columns at 1 byte: FreeImage pads each row to 8 bytes.
    const zev::image_freeimage grey(5, 2, static_cast<unsigned char>(77));
    const zev::image_simple<1> mask(grey);
    // 5 * 2 pixels: the 3 padding bytes of each bitmap row are not copied.
    ASSERT_EQ(mask.pixel_count, 10);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(mask.data[i][0], 77);

    zev::image_freeimage colour(3, 2, zev::pixel_argb::from_rgba(31, 20, 10, 255));
    colour.get(2, 1) = zev::pixel_argb::from_rgba(1, 2, 3, 4);
    const zev::image_simple<4> four(colour);
    EXPECT_EQ(four.data[0], (zev::pixel<4>{{10, 20, 31, 255}}));
    EXPECT_EQ(four.data[5], (zev::pixel<4>{{3, 2, 1, 4}}));  // row 1 is scan line 1
    const zev::image_simple<1> averaged(colour);
    EXPECT_EQ(averaged.data[0][0], 20);

    // Four-byte pixels are not reduced to three channels here; the bitmap has to be converted
    // first, as below. The braces matter, since with parentheses the statement would declare a new
    // variable named colour.
    EXPECT_THROW(zev::image_simple<3>{colour}, zev::exception);
    zev::image_freeimage rgb(colour);
    rgb.convert_to_bytes_per_pixel(3);
    ASSERT_EQ(rgb.bytes_per_pixel(), 3);
    const zev::image_simple<3> three(rgb);
    EXPECT_EQ(three.data[0], (zev::pixel<3>{{10, 20, 31}}));  // the bitmap's blue, green, red
    EXPECT_EQ(three.data[5], (zev::pixel<3>{{3, 2, 1}}));

    zev::image_freeimage deep(colour);
    deep.convert_to_64_bits();
    ASSERT_EQ(deep.bytes_per_pixel(), 8);
    const zev::image_simple<4> from_deep(deep);
    // The narrowing to 8 bits must not touch the source, which keeps its 8 bytes per pixel.
    EXPECT_EQ(deep.bytes_per_pixel(), 8);
    EXPECT_EQ(from_deep.data[0], (zev::pixel<4>{{10, 20, 31, 255}}));

    // Braces again, because parentheses would make this line a function declaration.
    const zev::image_simple<1> from_empty{zev::image_freeimage()};
    EXPECT_EQ(from_empty.pixel_count, 0);
}

TEST(AlignedBuffer, FollowsTheSameRule)
{
    zev::aligned_buffer buffer(5);
    EXPECT_EQ(buffer.count, 5u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(buffer.data) % 16, 0u);
    // The block is 5 * 4 + 32 bytes long, and at least 16 of them must lie beyond the fifth
    // element.
    EXPECT_GE(static_cast<unsigned char*>(buffer.buffer) + 5 * 4 + 32 - reinterpret_cast<unsigned char*>(buffer.data + 5),
              16);
    zev::aligned_buffer taken(std::move(buffer));
    EXPECT_EQ(buffer.data, nullptr);
    // A count of zero allocates nothing, as with images that have no pixels.
    EXPECT_EQ(zev::aligned_buffer(0).buffer, nullptr);
}
}  // namespace
