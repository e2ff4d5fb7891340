/*
 * Saves a small four-coloured picture in several formats and reads it back through test helpers,
 * Qt and ExifTool, checking pixels, colour profile, PNG compression and what is on disk after a
 * failure. quadrant_image builds the picture, save writes it into the fixture's temporary folder,
 * and expect_quadrants compares one pixel per quadrant. The last argument of save names the
 * format, and an empty string leaves the choice to the suffix. The argument before it selects the
 * road, where 2 asks for the fast PNG encoder.
 */
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <FreeImage.h>
#include <gtest/gtest.h>

#include "image_files_fixture.h"
#include "image_fixture.h"
#include "toolkit/core/fast_png.h"
#include "toolkit/image/image_freeimage.h"

namespace
{
// 16 x 16 in four flat quadrants, so that even JPEG keeps each colour.
struct quadrant
{
    // Top left corner of an 8 x 8 block; quadrant_image fills it and expect_quadrants looks up its
    // middle from here.
    int x;
    int y;
    uint8_t red, green, blue;
};
const quadrant quadrants[] = {{0, 0, 200, 30, 40}, {8, 0, 30, 200, 40}, {0, 8, 30, 40, 200}, {8, 8, 250, 250, 250}};

zev::image_freeimage quadrant_image()
{
    zev::image_freeimage image(16, 16);
    for (const quadrant& q : quadrants)
        for (int y = q.y; y < q.y + 8; ++y)
            for (int x = q.x; x < q.x + 8; ++x)
                image.get(x, y) = zev::pixel_argb::from_rgba(q.red, q.green, q.blue, 255);
    return image;
}

std::vector<uint8_t> embed_wide_profile(zev::image_freeimage& image)
{
    cmsHPROFILE wide = image_test::open_wide_gamut_profile(L"wide");
    image.set_profile(wide);
    // The handle is closed before the bytes are read, so the profile returned has to come from the
    // image's own data. It is copied out to serve as the reference for the saved files.
    cmsCloseProfile(wide);
    const FIICCPROFILE* profile = image.icc_profile_data();
    return std::vector<uint8_t>(static_cast<uint8_t*>(profile->data), static_cast<uint8_t*>(profile->data) + profile->size);
}

// Pixel (x, y) of a decoded file as red, green, blue.
std::vector<int> rgb_at(const image_test::decoded_file& file, int x, int y)
{
    // Four channels of 8 bits make 4 bytes a pixel. The index below takes the rows to be packed
    // without padding.
    const int bytes = file.channels * file.bits_per_sample / 8;
    const uint8_t* pixel = file.pixels.data() + (static_cast<std::size_t>(y) * file.width + x) * bytes;
    return {pixel[0], pixel[1], pixel[2]};
}

// Samples the middle of each quadrant, such as (4, 4) and (12, 4), away from the borders where
// JPEG can mix colours. A failed ASSERT leaves only this helper, and the calling test goes on.
void expect_quadrants(const image_test::decoded_file& file, int tolerance)
{
    ASSERT_EQ(file.width, 16);
    ASSERT_EQ(file.height, 16);
    for (const quadrant& q : quadrants)
    {
        const std::vector<int> got = rgb_at(file, q.x + 4, q.y + 4);
        EXPECT_NEAR(got[0], q.red, tolerance) << q.x << "," << q.y;
        EXPECT_NEAR(got[1], q.green, tolerance) << q.x << "," << q.y;
        EXPECT_NEAR(got[2], q.blue, tolerance) << q.x << "," << q.y;
    }
}

image_test::decoded_file read_bmp_with_qt(const QString& path)
{
    image_test::decoded_file file;
    const QImage image = QImage(path).convertToFormat(QImage::Format_RGB888);
    file.width = image.width();
    file.height = image.height();
    file.channels = 3;
    file.bits_per_sample = 8;
    // QImage pads its rows to four bytes, so just width * 3 bytes of each are copied, which gives
    // the packed layout that rgb_at expects.
    for (int y = 0; y < image.height(); ++y)
        file.pixels.insert(file.pixels.end(), image.constScanLine(y), image.constScanLine(y) + image.width() * 3);
    return file;
}

std::vector<uint8_t> exiftool_profile(const QString& path)
{
    // With -b ExifTool writes the raw profile, which can then be compared byte for byte.
    const QByteArray bytes = image_test::run_exiftool({"-b", "-ICC_Profile", path});
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

class SaveFreeImage : public ::testing::Test
{
protected:
    // GoogleTest builds a new fixture for each test, so no test sees another's files, and
    // QTemporaryDir removes the folder at the end.
    QTemporaryDir folder;
    QString file(const QString& name) const { return folder.filePath(name); }
};

TEST_F(SaveFreeImage, EveryFormatReadsBackUprightWithItsProfile)
{
    zev::image_freeimage image = quadrant_image();
    const std::vector<uint8_t> profile = embed_wide_profile(image);
    struct format_case
    {
        const char* name;
        const char* format;
        int mode;
    };
    // One image object goes through all five saves, so a save that flipped or converted it for
    // good would be caught by the checks at the end of the loop body.
    for (const format_case& row : {format_case{"out.png", "", 1}, format_case{"fast.png", "PNG", 2},
                                   format_case{"out.tif", "", 1}, format_case{"out.jpg", "Jpg", 1},
                                   format_case{"out.bmp", "BMP", 1}})
    {
        SCOPED_TRACE(row.name);
        const QString path = file(row.name);
        ASSERT_TRUE(image.save(path, -1, row.mode, row.format));
        const QString suffix = QFileInfo(path).suffix();
        if (suffix == "png")
        {
            const image_test::decoded_file png = image_test::read_png(path);
            expect_quadrants(png, 0);
            EXPECT_EQ(png.icc_profile, profile);
        }
        else if (suffix == "tif")
        {
            const image_test::decoded_file tiff = image_test::read_tiff(path);
            expect_quadrants(tiff, 0);
            EXPECT_EQ(tiff.tiff_compression, 5);  // LZW
            EXPECT_EQ(tiff.icc_profile, profile);
        }
        else if (suffix == "jpg")
        {
            // JPEG is lossy, so each channel may be off by 6; the other formats must match
            // exactly.
            expect_quadrants(image_test::read_jpeg(path), 6);
            EXPECT_EQ(exiftool_profile(path), profile);
        }
        else
        {
            expect_quadrants(read_bmp_with_qt(path), 0);
        }
        // The image is as it was: 32 bits, top row first.
        EXPECT_EQ(image.bits_per_pixel(), 32);
        // 0xC8, 0x1E, 0x28 are 200, 30, 40, the top left quadrant, and 0xFA is 250, the bottom
        // right one.
        EXPECT_EQ(image.get(0, 0).argb(), 0xFFC81E28u);
        EXPECT_EQ(image.get(15, 15).argb(), 0xFFFAFAFAu);
    }
    // Only the fast encoder's files carry its private chunk, which its decoder needs.
    std::vector<uint8_t> pixels;
    uint32_t width = 0, height = 0, channels = 0;
    EXPECT_EQ(zev::fast_png_decode_file(file("fast.png").toStdString(), pixels, width, height, channels, 4),
              zev::fast_png_ok);
    EXPECT_NE(zev::fast_png_decode_file(file("out.png").toStdString(), pixels, width, height, channels, 4),
              zev::fast_png_ok);
}

// zlib's FLEVEL (the top two bits of its second header byte) tells the level
// range the encoder was asked for; level 0 writes stored blocks.
TEST_F(SaveFreeImage, PngQualityChoosesTheCompressionLevel)
{
    const zev::image_freeimage image = quadrant_image();
    struct level_case
    {
        int quality;
        int flevel;
        bool stored;
    };
    // Quality -1 stands apart from other negative values: it still compresses, while -7 is written
    // stored, like 5. A value past 100, such as 150, lands in the same range as 83.
    for (const level_case& row : {level_case{-1, 0, false}, level_case{83, 3, false}, level_case{150, 3, false},
                                  level_case{45, 1, false}, level_case{5, 0, true}, level_case{-7, 0, true}})
    {
        SCOPED_TRACE(row.quality);
        const QString path = file("level.png");
        ASSERT_TRUE(image.save(path, row.quality, 1, "PNG"));
        const std::vector<uint8_t> bytes = image_test::read_file(path);
        const auto idat = std::search(bytes.begin(), bytes.end(), std::begin("IDAT"), std::end("IDAT") - 1);
        ASSERT_NE(idat, bytes.end());
        // The zlib stream begins after the four letters of the chunk name: two header bytes, then
        // the first deflate block.
        const uint8_t* zlib = &*idat + 4;
        EXPECT_EQ(zlib[1] >> 6, row.flevel);
        // Bits 1 and 2 of the block's first byte give its type, and 0 means stored.
        EXPECT_EQ((zlib[2] & 0x06) == 0, row.stored);
    }
}

TEST_F(SaveFreeImage, SixteenBitImagesAreWrittenAtEightBitsWhereTheFormatNeedsIt)
{
    zev::image_freeimage image = quadrant_image();
    image.convert_to_64_bits();
    ASSERT_TRUE(image.save(file("deep.png"), -1, 2, ""));  // the fast road is for 32-bit images only
    const image_test::decoded_file png = image_test::read_png(file("deep.png"));
    EXPECT_EQ(png.bits_per_sample, 8);
    expect_quadrants(png, 0);
    EXPECT_EQ(image.bits_per_pixel(), 64);
    // Saving at 8 bits must not reduce the image in memory: its first sample is still 16 bits
    // wide, with the red 200 in the high byte.
    const uint16_t* top_left = reinterpret_cast<const uint16_t*>(image.scan_line(0));
    EXPECT_EQ(top_left[0] >> 8, 200);
}

TEST_F(SaveFreeImage, FailuresLeaveTheOldFileAndNoLeftovers)
{
    const zev::image_freeimage image = quadrant_image();
    const QString target = file("kept.xyz");
    {
        // The inner block closes the file, so the text is on disk before the first save is tried.
        QFile old(target);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old contents");
    }
    EXPECT_FALSE(image.save(target, -1, 1, ""));          // no format by that suffix
    EXPECT_FALSE(zev::image_freeimage().save(file("none.png"), -1, 1, ""));  // no bitmap
    EXPECT_FALSE(image.save(file("missing/folder/out.png"), -1, 1, ""));
    EXPECT_FALSE(image.save(file("missing/folder/out.png"), -1, 2, ""));
    EXPECT_EQ(image_test::read_file(target), std::vector<uint8_t>({'o', 'l', 'd', ' ', 'c', 'o', 'n', 't', 'e', 'n', 't', 's'}));

    // A good save replaces the file whole and leaves nothing beside it.
    const QString png = file("kept.png");
    // With the text file copied to the PNG name, the save has to replace an existing file that is
    // not a picture.
    QFile::copy(target, png);
    ASSERT_TRUE(image.save(png, -1, 1, ""));
    expect_quadrants(image_test::read_png(png), 0);
    ASSERT_TRUE(image.save(png, -1, 2, ""));
    expect_quadrants(image_test::read_png(png), 0);
    // A temporary file left in this folder by a refused or a completed save would show up in the
    // listing.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList({"kept.png", "kept.xyz"}));
}
}  // namespace
