/*
 * Tests correct_orientation on several kinds of image by comparing its result with Qt's transforms
 * of the same picture. Pixels hold numbers made from their positions, so a pixel that lands in the
 * wrong place shows up as a wrong number. kind_traits hides how each kind stores such a number,
 * which lets one typed test body serve all of them. Further tests cover a larger image, codes that
 * must change nothing, and the tags, flags, profile and grey palette that must outlast a turn.
 */
#include <cstdint>
#include <cstring>
#include <vector>

#include <QImage>
#include <QTransform>

#include <FreeImage.h>
#include <gtest/gtest.h>

#include "image_fixture.h"
#include "image_ops_fixture.h"
#include "toolkit/core/named_parameter.h"
#include "toolkit/image/image_unified.h"

namespace
{
// The expected picture for each code, made by Qt's own transforms of an
// image whose pixel values are their positions.
QImage oriented_by_qt(const QImage& source, int code)
{
    // With the rows 1 2 3 and 4 5 6, code 2 gives 3 2 1 and 6 5 4, code 5 gives 1 4, 2 5 and 3 6,
    // and code 6 gives 3 6, 2 5 and 1 4. Codes 5 to 8 swap width and height.
    switch (code)
    {
    case 2: return source.mirrored(true, false);
    case 3: return source.mirrored(true, true);
    case 4: return source.mirrored(false, true);
    case 5: return source.transformed(QTransform(0, 1, 1, 0, 0, 0));    // along the main diagonal
    case 6: return source.transformed(QTransform().rotate(-90));       // counter-clockwise
    // This matrix maps to negative coordinates. QImage::transformed shifts the result back, so no
    // offset is needed here.
    case 7: return source.transformed(QTransform(0, -1, -1, 0, 0, 0));  // along the other diagonal
    case 8: return source.transformed(QTransform().rotate(90));        // clockwise
    default: return source;
    }
}

// Each kind stores a position number its own way; get reads it back.
template <typename Impl>
struct kind_traits;

// The bands of a pixel differ by 40, so bands swapped or mixed between pixels are noticed as well
// as misplaced pixels.
template <int N>
struct kind_traits<zev::image_simple<N>>
{
    using value = zev::image_unified<zev::image_simple<N>>;
    static value make(int w, int h) { return value(w, h); }
    static void set(value& image, int x, int y, int id)
    {
        // The sum wraps at 256: id 143 in four bands is stored as 143, 183, 223 and 7. The first
        // band holds the id itself, which must therefore fit a byte.
        for (int c = 0; c < N; ++c)
            image.row(y)[x][c] = static_cast<unsigned char>(id + 40 * c);
    }
    static int get(const value& image, int x, int y)
    {
        // EXPECT and not ASSERT, because gtest's ASSERT macros return without a value and this
        // function returns an int.
        for (int c = 1; c < N; ++c)
            EXPECT_EQ(image.row(y)[x][c], static_cast<unsigned char>(image.row(y)[x][0] + 40 * c));
        return image.row(y)[x][0];
    }
};

template <>
struct kind_traits<zev::image_crossbreed>
{
    using value = zev::image_unified<zev::image_crossbreed>;
    static value make(int w, int h) { return value(w, h); }
    // 65793 is 0x010101, so the id is repeated in red, green and blue: id 5 becomes 0xFF050505. An
    // id above 255 would spill into the alpha.
    static void set(value& image, int x, int y, int id) { image.row(y)[x] = zev::pixel_argb(0xFF000000u | id * 65793u); }
    static int get(const value& image, int x, int y) { return static_cast<int>(image.row(y)[x].argb() & 0xFF); }
};

template <>
struct kind_traits<zev::image_freeimage>
{
    using value = zev::image_unified<zev::image_freeimage>;
    static value make(int w, int h) { return value(zev::image_freeimage(w, h)); }
    // The same repetition as above under a half-transparent alpha. get reads the lowest byte
    // alone, so the alpha is not compared.
    static void set(value& image, int x, int y, int id) { image.row(y)[x] = zev::pixel_argb(0x80000000u | id * 65793u); }
    static int get(const value& image, int x, int y) { return static_cast<int>(image.row(y)[x].argb() & 0xFF); }
};

// 16-bit red, green, blue, alpha words: the depth 16-bit photos load with.
struct freeimage_64
{
};
// freeimage_64 is only a tag that selects these traits. The image under test is an
// image_freeimage, as above, but converted to 64 bits a pixel.
template <>
struct kind_traits<freeimage_64>
{
    using value = zev::image_unified<zev::image_freeimage>;
    static value make(int w, int h)
    {
        zev::image_freeimage image(w, h);
        image.convert_to_64_bits();
        return value(std::move(image));
    }
    // The const_cast lets set and get share this one accessor. A pixel takes four words, so x = 2
    // starts at word 8 of the row.
    static uint16_t* at(const value& image, int x, int y)
    {
        return reinterpret_cast<uint16_t*>(const_cast<unsigned char*>(image.scan_line(y))) + 4 * x;
    }
    static void set(value& image, int x, int y, int id)
    {
        // Id 5 is stored as 1285, 1286, 1287 and 1288. Dividing the first word by 257 gives the id
        // back, and the steps of one reveal words out of order.
        for (int c = 0; c < 4; ++c)
            at(image, x, y)[c] = static_cast<uint16_t>(id * 257 + c);
    }
    static int get(const value& image, int x, int y)
    {
        const uint16_t* words = at(image, x, y);
        for (int c = 1; c < 4; ++c)
            EXPECT_EQ(words[c], words[0] + c);
        return words[0] / 257;
    }
};

// Empty, as it only carries the type: each TYPED_TEST below runs once for every kind in the list.
template <typename Kind>
class Orientation : public ::testing::Test
{
};
using kinds = ::testing::Types<zev::image_simple<1>, zev::image_simple<3>, zev::image_simple<4>, zev::image_freeimage,
                               freeimage_64, zev::image_crossbreed>;
TYPED_TEST_SUITE(Orientation, kinds);

// Every code on a 3 x 2 and a 13 x 11 image, with one band and with several,
// against Qt's transforms.
TYPED_TEST(Orientation, EveryCodeMatchesTheIndependentMapping)
{
    using traits = kind_traits<TypeParam>;
    // With three bands, the 3 x 2 image has fewer rows than bands.
    for (const int cores : {1, 3})
    {
        const image_ops_test::band_count bands(cores);
        for (const QSize size : {QSize(3, 2), QSize(13, 11)})
        {
            QImage positions(size, QImage::Format_ARGB32);
            // Numbers run from 1 to 143 on the larger size, so they are distinct, fit the blue
            // byte that is read back, and differ from a pixel left at zero.
            for (int y = 0; y < size.height(); ++y)
                for (int x = 0; x < size.width(); ++x)
                    positions.setPixel(x, y, 0xFF000000u | static_cast<unsigned>(y * size.width() + x + 1));
            // Codes -1, 0, 1 and 9 reach the default case of oriented_by_qt and expect the picture
            // unchanged.
            for (int code = -1; code <= 9; ++code)
            {
                SCOPED_TRACE(testing::Message() << "code " << code << ", " << size.width() << "x" << size.height()
                                                << ", " << cores << " bands");
                // Made anew for each code, since correct_orientation changes the image in place.
                auto image = traits::make(size.width(), size.height());
                for (int y = 0; y < size.height(); ++y)
                    for (int x = 0; x < size.width(); ++x)
                        traits::set(image, x, y, qBlue(positions.pixel(x, y)));
                image.correct_orientation(code);
                const QImage expected = oriented_by_qt(positions, code);
                // Sizes must agree first, or the loops below would read outside the image.
                ASSERT_EQ(image.size(), expected.size());
                for (int y = 0; y < expected.height(); ++y)
                    for (int x = 0; x < expected.width(); ++x)
                        ASSERT_EQ(traits::get(image, x, y), qBlue(expected.pixel(x, y))) << "at " << x << "," << y;
            }
        }
    }
}

// Larger than the tiles the sideways turns walk in, in both directions.
TEST(OrientationTiles, EdgesOfTilesAndBandsMatchQt)
{
    QImage positions(70, 45, QImage::Format_ARGB32);
    // 70 x 45 positions are too many for one byte, so y goes to green and x to blue: the last
    // pixel, 69 and 44, is 0xFF2C45. Whole pixels are compared here.
    for (int y = 0; y < positions.height(); ++y)
        for (int x = 0; x < positions.width(); ++x)
            positions.setPixel(x, y, 0xFF000000u | static_cast<unsigned>(y << 8 | x));
    for (const int cores : {1, 4})
    {
        const image_ops_test::band_count bands(cores);
        for (int code = 2; code <= 8; ++code)
        {
            SCOPED_TRACE(testing::Message() << "code " << code << ", " << cores << " bands");
            zev::image_unified<zev::image_freeimage> image{zev::image_freeimage(70, 45)};
            // Copied row by row, as the two images may pad their rows differently. For the same
            // reason the comparison below covers only the width's bytes.
            for (int y = 0; y < 45; ++y)
                std::memcpy(image.scan_line(y), positions.constScanLine(y), 70 * 4);
            image.correct_orientation(code);
            const QImage expected = oriented_by_qt(positions, code);
            ASSERT_EQ(image.size(), expected.size());
            for (int y = 0; y < expected.height(); ++y)
                ASSERT_EQ(0, std::memcmp(image.scan_line(y), expected.constScanLine(y), expected.width() * 4)) << y;
        }
    }
}

TYPED_TEST(Orientation, UnknownCodesLeaveTheBufferAlone)
{
    auto image = kind_traits<TypeParam>::make(3, 2);
    // An unchanged address shows that the pixels were not moved to a new buffer, which comparing
    // their values could not tell.
    const unsigned char* before = image.scan_line(0);
    for (const int code : {0, 1, 9, -1})
    {
        image.correct_orientation(code);
        EXPECT_EQ(image.scan_line(0), before);
        EXPECT_EQ(image.size(), QSize(3, 2));
    }
}

TEST(OrientationKeeps, TagsFlagsAndTheEmbeddedProfile)
{
    zev::image_unified<zev::image_freeimage> photo{zev::image_freeimage(3, 2)};
    cmsHPROFILE wide = image_test::open_wide_gamut_profile();
    photo.impl.set_profile(wide);
    // Closed before the turns, so the checks below rest on what the image itself holds.
    cmsCloseProfile(wide);
    const FIICCPROFILE* original = photo.impl.icc_profile_data();
    // The bytes are copied out because a turn may replace the bitmap that original points into.
    const std::vector<unsigned char> bytes(static_cast<unsigned char*>(original->data),
                                           static_cast<unsigned char*>(original->data) + original->size);
    photo.tags["Orientation"] = "Rotate 90 CW";
    photo.is_jpeg = photo.is_raw = true;
    // The turns add up on one photo: code 2 mirrors it and keeps 3 x 2, then code 6 makes it 2 x
    // 3, the size expected below.
    for (const int code : {2, 6})
    {
        photo.correct_orientation(code);
        const FIICCPROFILE* kept = photo.impl.icc_profile_data();
        ASSERT_NE(kept, nullptr);
        EXPECT_EQ(std::vector<unsigned char>(static_cast<unsigned char*>(kept->data),
                                             static_cast<unsigned char*>(kept->data) + kept->size),
                  bytes);
        EXPECT_NE(photo.impl.icc_profile_transform(), nullptr);
    }
    EXPECT_EQ(photo.size(), QSize(2, 3));
    // The tag keeps its text although the pixels have been turned.
    EXPECT_EQ(photo.tags.at("Orientation"), "Rotate 90 CW");
    EXPECT_TRUE(photo.is_jpeg && photo.is_raw && !photo.is_tiff);
}

TEST(OrientationKeeps, TheGreyPaletteOfOneBytePerPixel)
{
    zev::image_unified<zev::image_freeimage> grey{zev::image_freeimage(3, 2, static_cast<unsigned char>(7))};
    // A single marked pixel is enough to follow the clockwise turn from 3 x 2 to 2 x 3.
    grey.scan_line(0)[0] = 200;
    grey.correct_orientation(8);
    ASSERT_EQ(grey.bytes_per_pixel(), 1);
    EXPECT_EQ(grey.scan_line(0)[1], 200);  // top-left ends top-right
    // This colour type means that the palette rises from black, so the value 200 still stands for
    // a light grey.
    EXPECT_EQ(FreeImage_GetColorType(grey.impl.bitmap()), FIC_MINISBLACK);
}
}  // namespace
