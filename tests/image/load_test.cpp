/*
 * Checks that pictures come out right when loaded from disk or from PNG bytes into the different
 * pixel kinds behind image_unified. The orientation tests store one upright picture turned or
 * mirrored, tag it so that a reader can undo this, load it through the fixture and probe the four
 * quadrants. Other tests cover the flags, tags and RAW development that follow a file's suffix,
 * the name and text lookups behind them, and PNG data decoded from memory. The loads print to
 * stdout or stderr, so the tests capture those streams around them.
 */
#include <cstdint>
#include <string>
#include <vector>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTransform>

#include <gtest/gtest.h>

#include "image_files_fixture.h"
#include "toolkit/core/fast_png.h"
#include "toolkit/image/image_unified.h"
#include "toolkit/image/load.h"

namespace
{
// Upright: four flat quadrants, red, green / blue, white, 32 x 16, so that
// each of the eight orientations shows differently.
const QRgb top_left = qRgb(220, 30, 30);
const QRgb top_right = qRgb(30, 200, 30);
const QRgb bottom_left = qRgb(30, 30, 220);
const QRgb bottom_right = qRgb(250, 250, 250);

// A pixel's quadrant follows from y < 8 and x < 16: (20, 3) is in the top half and right of the
// middle, so it gets top_right.
QImage upright_picture()
{
    QImage picture(32, 16, QImage::Format_RGB32);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x)
            picture.setPixel(x, y, y < 8 ? (x < 16 ? top_left : top_right) : (x < 16 ? bottom_left : bottom_right));
    return picture;
}

// How a camera stores the upright picture under EXIF orientation n: the
// inverse of what a viewer does for n (Qt's transforms; y points down).
QImage stored_for(int orientation)
{
    const QImage picture = upright_picture();
    switch (orientation)
    {
    // The arguments are horizontal, then vertical. Flips and the half turn undo themselves, so for
    // 2 to 4 the stored form is made by the same operation the viewer applies.
    case 2: return picture.mirrored(true, false);
    case 3: return picture.mirrored(true, true);
    case 4: return picture.mirrored(false, true);
    // Maps (x, y) to (y, x), so a pixel at (24, 4) is stored at (4, 24). From here to 8 the stored
    // picture is 16 x 32, and a loader that ignores the tag already fails on the size.
    case 5: return picture.transformed(QTransform(0, 1, 1, 0, 0, 0));
    case 6: return picture.transformed(QTransform().rotate(-90));  // the viewer turns it clockwise
    // Maps (x, y) to (-y, -x). No offset is needed, because transformed() shifts the result back
    // to start at (0, 0).
    case 7: return picture.transformed(QTransform(0, -1, -1, 0, 0, 0));
    case 8: return picture.transformed(QTransform().rotate(90));
    default: return picture;
    }
}

// Reads back the colour at the centre of each quadrant of a 32 x 16 result.
template <typename Impl>
void expect_upright(const zev::image_unified<Impl>& image, int tolerance)
{
    // Must come first and must stop the helper: on a picture left at 16 x 32, the probes at x = 24
    // would lie past the end of the row.
    ASSERT_EQ(image.size(), QSize(32, 16));
    // Each quadrant is 16 x 8, so its centre is 8 across and 4 down from its corner, as far as
    // possible from edges that JPEG compression blurs.
    const struct
    {
        int x, y;
        QRgb colour;
    } probes[] = {{8, 4, top_left}, {24, 4, top_right}, {8, 12, bottom_left}, {24, 12, bottom_right}};
    for (const auto& probe : probes)
    {
        const uint8_t* pixel = image.scan_line(probe.y) + probe.x * image.bytes_per_pixel();
        // Blue, green, red in every 4-byte kind.
        EXPECT_NEAR(pixel[2], qRed(probe.colour), tolerance) << probe.x << "," << probe.y;
        EXPECT_NEAR(pixel[1], qGreen(probe.colour), tolerance) << probe.x << "," << probe.y;
        EXPECT_NEAR(pixel[0], qBlue(probe.colour), tolerance) << probe.x << "," << probe.y;
    }
}

class LoadImageValue : public ::testing::Test
{
protected:
    // GoogleTest builds a new fixture for each test, so each gets its own folder, deleted with its
    // contents when the test ends.
    QTemporaryDir folder;
    QString file(const QString& name) const { return folder.filePath(name); }

    // Sets each file's EXIF orientation in one exiftool run.
    void tag_orientations(const std::vector<std::pair<QString, int>>& files)
    {
        // An argument file holds one argument per line, so paths with spaces need no quoting. The
        // # makes exiftool take the orientation as a number, and -execute ends one file's command.
        // The file is flushed and closed before exiftool reads it.
        QFile arguments(file("exiftool.args"));
        ASSERT_TRUE(arguments.open(QIODevice::WriteOnly));
        QTextStream out(&arguments);
        for (const auto& [path, orientation] : files)
            out << "-overwrite_original\n-Orientation#=" << orientation << "\n" << path << "\n-execute\n";
        out.flush();
        arguments.close();
        image_test::run_exiftool({"-@", arguments.fileName()});
    }

    template <typename Impl>
    void expect_loads_upright(const QString& path, int tolerance)
    {
        zev::image_unified<Impl> image;
        // GoogleTest allows one stdout capture at a time, so each must be collected before the
        // next begins.
        testing::internal::CaptureStdout();
        ASSERT_TRUE(image.load(path, false, false, true));
        testing::internal::GetCapturedStdout();
        expect_upright(image, tolerance);
    }
};

TEST_F(LoadImageValue, JpegsOfEveryExifOrientationEndUpright)
{
    std::vector<std::pair<QString, int>> files;
    for (int orientation = 1; orientation <= 8; ++orientation)
    {
        const QString path = file(QString("orientation %1.jpg").arg(orientation));
        ASSERT_TRUE(stored_for(orientation).save(path, "JPEG", 95));
        files.emplace_back(path, orientation);
    }
    // Tagging comes after all the saves, so that a single exiftool run covers the eight files.
    tag_orientations(files);
    for (const auto& [path, orientation] : files)
    {
        SCOPED_TRACE(orientation);
        expect_loads_upright<zev::image_freeimage>(path, 8);
        expect_loads_upright<zev::image_crossbreed>(path, 8);
        expect_loads_upright<zev::image_simple<4>>(path, 8);
    }
}

// FreeImage reads a TIFF's pixels as stored, so the FreeImage kind turns them
// by the tag; Qt's TIFF reader turns them itself, so the other kinds do not.
TEST_F(LoadImageValue, TiffOrientationTagsAreHonouredOnceByEveryKind)
{
    std::vector<std::pair<QString, int>> files;
    // The four orientations without mirroring. Turning twice would show too: for 3, a second half
    // turn brings back the stored picture.
    for (const int orientation : {1, 3, 6, 8})
    {
        const QString path = file(QString("orientation %1.tif").arg(orientation));
        const QImage stored = stored_for(orientation).convertToFormat(QImage::Format_RGB888);
        // QImage pads its rows to 4 bytes, so only width * 3 bytes of each row are copied to get
        // tightly packed RGB.
        std::vector<uint8_t> rgb;
        for (int y = 0; y < stored.height(); ++y)
            rgb.insert(rgb.end(), stored.constScanLine(y), stored.constScanLine(y) + stored.width() * 3);
        image_test::write_tiff_8(path, stored.width(), stored.height(), rgb, {}, orientation);
        files.emplace_back(path, orientation);
    }
    for (const auto& [path, orientation] : files)
    {
        SCOPED_TRACE(orientation);
        expect_loads_upright<zev::image_freeimage>(path, 0);
        expect_loads_upright<zev::image_crossbreed>(path, 0);
        expect_loads_upright<zev::image_simple<4>>(path, 0);
    }
}

TEST_F(LoadImageValue, FlagsAndTagsFollowEachFile)
{
    // The capital suffix also checks that the JPEG flag ignores case.
    const QString jpeg = file("photo.JPG");
    ASSERT_TRUE(upright_picture().save(jpeg, "JPEG"));
    // TIFF data under a camera RAW name: the development runs on it.
    const QString raw = file("photo.dng");
    // Sample values run from 1000 to 1000 + 97 * 399 = 39703, so the cast to 16 bits loses
    // nothing.
    std::vector<uint16_t> linear(32 * 16 * 3);
    for (std::size_t i = 0; i < linear.size(); ++i)
        linear[i] = static_cast<uint16_t>(1000 + 97 * (i % 400));
    image_test::write_tiff_16(raw, 32, 16, linear);
    QFile::copy(raw, file("same.tif"));

    zev::image_unified<zev::image_freeimage> photo;
    testing::internal::CaptureStdout();
    ASSERT_TRUE(photo.load(raw, false, false, true));
    EXPECT_TRUE(photo.is_raw);
    EXPECT_FALSE(photo.is_jpeg || photo.is_tiff);
    // The count has to be checked before the lookup below, since operator[] would itself insert an
    // empty entry.
    EXPECT_EQ(photo.tags.count("Orientation"), 1u);
    EXPECT_EQ(photo.tags["Orientation"], "");

    // The same bytes under a .tif name load undeveloped. Applying gamma and then the black and
    // white adjustment must reproduce the RAW result byte for byte.
    zev::image_unified<zev::image_freeimage> developed_by_hand;
    ASSERT_TRUE(developed_by_hand.load(file("same.tif"), false, false, true));
    EXPECT_FALSE(developed_by_hand.is_raw);
    developed_by_hand.gamma(0.45454544f);
    developed_by_hand.adjust_black_white(0.1f);
    // The comparison below spans 32 * 8 bytes, one whole row, so it needs this pixel size.
    ASSERT_EQ(photo.bytes_per_pixel(), 8);
    EXPECT_EQ(0, std::memcmp(photo.scan_line(5), developed_by_hand.scan_line(5), 32 * 8));

    // Reusing the object shows that a load resets flags left by the previous file.
    ASSERT_TRUE(photo.load(jpeg, false, false, true));
    EXPECT_FALSE(photo.is_raw);
    EXPECT_TRUE(photo.is_jpeg);
    EXPECT_FALSE(photo.tags.empty());

    // Pixels only: the tags stay, the flags follow the suffix, no development.
    photo.tags = {{"Kept", "yes"}};
    ASSERT_TRUE(photo.load(raw, true, false, true));
    EXPECT_FALSE(photo.is_raw);
    EXPECT_FALSE(photo.is_jpeg);
    EXPECT_EQ(photo.tags, (exif_tag_map{{"Kept", "yes"}}));

    const zev::image_unified<zev::image_freeimage> constructed(jpeg, true, false, true);
    EXPECT_TRUE(constructed.is_jpeg);
    EXPECT_TRUE(constructed.tags.empty());
    testing::internal::GetCapturedStdout();

    testing::internal::CaptureStderr();
    EXPECT_FALSE(photo.load(file("missing.png"), false, false, true));
    testing::internal::GetCapturedStderr();
}

TEST(LoadNames, RawSuffixesAndOrientationTexts)
{
    EXPECT_EQ(zev::raw_file_extensions().size(), 42);
    EXPECT_EQ(zev::raw_file_extensions().front(), "*.3fr");
    EXPECT_EQ(zev::raw_file_extensions().back(), "*.x3f");
    for (const char* path : {"a/b.NEF", "c.hdr", "d.Cr2", "e.x3f"})
        EXPECT_TRUE(zev::is_raw_file(path)) << path;
    // Only the last suffix counts, and it needs a dot before it: "nef" has none, "c.nef.png" ends
    // in another, and "d." has an empty one.
    for (const char* path : {"a.jpg", "b.tif", "nef", "c.nef.png", "d."})
        EXPECT_FALSE(zev::is_raw_file(path)) << path;

    const std::pair<const char*, int> texts[] = {
        {"Horizontal (normal)", 1},
        {"", 1},
        {"Mirror horizontal", 2},
        {"Rotate 180", 3},
        {"Mirror vertical", 4},
        {"Mirror horizontal and rotate 270 CW", 5},
        {"Rotate 270 CW", 6},
        {"Mirror horizontal and rotate 90 CW", 7},
        {"Rotate 90 CW", 8},
    };
    for (const auto& [text, code] : texts)
        EXPECT_EQ(zev::orientation_code(text), code) << text;

    // In the first two calls the expected result differs from the second argument, so the name
    // must decide it.
    EXPECT_EQ(zev::d50_fallback_profile_from_setting("adobe", 0), 1);
    EXPECT_EQ(zev::d50_fallback_profile_from_setting("srgb", 1), 0);
    EXPECT_EQ(zev::d50_fallback_profile_from_setting("Adobe", 1), 1);
}

TEST(LoadPngData, DecodesIntoEveryKindAndRefusesWithoutHarm)
{
    // 2 x 1: (10, 20, 30, 40), (200, 150, 100, 255) as red, green, blue, alpha.
    const uint8_t rgba[] = {10, 20, 30, 40, 200, 150, 100, 255};
    std::vector<uint8_t> png;
    ASSERT_TRUE(zev::fast_png_encode(rgba, 2, 1, 4, png));

    // Starts at 5 x 5, so the load has to replace the size as well as the pixels.
    zev::image_unified<zev::image_freeimage> photo{zev::image_freeimage(5, 5)};
    ASSERT_TRUE(photo.load_png_data(png.data(), static_cast<int64_t>(png.size())));
    EXPECT_EQ(photo.size(), QSize(2, 1));
    // Alpha, red, green, blue from the top byte: 40, 10, 20, 30 are 28, 0A, 14, 1E in hex.
    EXPECT_EQ(photo.row(0)[0].argb(), 0x280A141Eu);
    zev::image_unified<zev::image_crossbreed> shown;
    ASSERT_TRUE(shown.load_png_data(png.data(), static_cast<int64_t>(png.size())));
    EXPECT_EQ(shown.row(0)[1].argb(), 0xFFC89664u);
    zev::image_unified<zev::image_simple<4>> four;
    ASSERT_TRUE(four.load_png_data(png.data(), static_cast<int64_t>(png.size())));
    EXPECT_EQ(four.row(0)[0], (zev::pixel<4>{{30, 20, 10, 40}}));
    zev::image_unified<zev::image_simple<3>> three;
    ASSERT_TRUE(three.load_png_data(png.data(), static_cast<int64_t>(png.size())));
    // Red comes first here, unlike the 4-byte kind above, and alpha is dropped.
    EXPECT_EQ(three.row(0)[1], (zev::pixel<3>{{200, 150, 100}}));
    zev::image_unified<zev::image_simple<1>> grey;
    ASSERT_TRUE(grey.load_png_data(png.data(), static_cast<int64_t>(png.size())));
    // 150 is the plain mean, (200 + 150 + 100) / 3, and also the green value; a usual weighted
    // luma would give about 159.
    EXPECT_EQ(grey.row(0)[1][0], 150);

    // Empty, cut short, or not ours: false, and the image stays as it was.
    std::vector<uint8_t> broken = png;
    // A PNG closes with a 12-byte IEND chunk, so losing 10 bytes breaks the ending rather than the
    // header.
    broken.resize(png.size() - 10);
    QByteArray foreign_bytes;
    QBuffer buffer(&foreign_bytes);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(upright_picture().save(&buffer, "PNG"));
    // A valid PNG, but written by Qt instead of fast_png_encode, and expected to be refused.
    const std::vector<uint8_t> foreign(foreign_bytes.begin(), foreign_bytes.end());
    testing::internal::CaptureStderr();
    for (const std::vector<uint8_t>& bytes : {std::vector<uint8_t>(), broken, foreign, std::vector<uint8_t>(100, 7)})
    {
        EXPECT_FALSE(photo.load_png_data(bytes.data(), static_cast<int64_t>(bytes.size())));
        EXPECT_EQ(photo.size(), QSize(2, 1));
        EXPECT_EQ(photo.row(0)[0].argb(), 0x280A141Eu);
    }
    testing::internal::GetCapturedStderr();
}
}  // namespace
