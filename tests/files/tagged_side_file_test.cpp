// Side files as the window encodes them, their tags written by the installed
// ExifTool into a small stand-in of the picture and the image data put back:
// byte for byte the file ExifTool writes when it is handed the whole picture,
// and a file pngcheck, libpng and a separate ExifTool read as they should.
#include <algorithm>
#include <cstdlib>
#include <optional>

#include <QProcess>

#include <gtest/gtest.h>

#include "png_reading_fixture.h"
#include "tests/files/files_fixture.h"
#include "tests/support/png_chunks.h"
#include "toolkit/files/image_save.h"
#include "toolkit/image/image_unified.h"
#include "toolkit/metadata/exiftool.h"

namespace
{
using files_test::temporary_folder;
using grey_plane = zev::image_unified<zev::image_simple<1>>;

QString run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000))
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
}

// A brush plane: grey, with strokes of noise in some rows when painted (the
// image data then fills many IDAT chunks).
grey_plane brush_plane(int width, int height, bool painted)
{
    grey_plane plane(width, height, true);
    plane.fill(zev::pixel_w{{128}});
    std::srand(11);
    for (int y = 0; painted && y < height; y += 3)
        for (int x = 0; x < width; ++x)
            plane.scan_line(y)[x] = static_cast<unsigned char>(std::rand());
    return plane;
}

// The brush, an AI mask (an ellipse) and a shadow below it, packed as the
// window packs them when the photo has AI results.
zev::image_unified<zev::image_freeimage> packed_planes(int width, int height)
{
    const grey_plane brush = brush_plane(width, height, true);
    grey_plane mask(width, height, true), shadow(width, height, true);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const double dx = (x - width / 2.0) / (width * 0.35), dy = (y - height / 2.0) / (height * 0.3);
            const double d = dx * dx + dy * dy;
            mask.scan_line(y)[x] = d < 1 ? 255 : 0;
            shadow.scan_line(y)[x] = y > height * 0.7 && d > 0.9 ? static_cast<unsigned char>((y * 7 + x) % 256) : 0;
        }
    zev::image_unified<zev::image_freeimage> packed;
    packed.pack(brush, mask, shadow);
    return packed;
}

// The picture with a chunk put in before its image data or before its end.
QByteArray with_chunk(const QByteArray& png, const QByteArray& chunk, const char* before)
{
    const int at = png.indexOf(before) - 4;
    return at < 8 ? QByteArray() : png.left(at) + chunk + png.mid(at);
}

QByteArray text_chunk(const char* keyword, const QByteArray& text)
{
    return test_support::png_chunk("tEXt", QByteArray(keyword) + '\0' + text);
}

// A side file's tags: the planes' size and orientation, the record in
// hexadecimal and the photo's fingerprint.
exif_tag_map side_file_tags(int width, int height, const QString& description)
{
    exif_tag_map tags = zev::saved_file_tags({}, width, height, true, true);
    tags["Description"] = description;
    tags["DerivedFromDocumentID"] = "sha256:00ff00ff";
    return tags;
}

class TaggedSideFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (run("exiftool", {"-ver"}).isEmpty())
            GTEST_SKIP() << "exiftool is not installed";
    }
    void TearDown() override { zev::exiftool::shutdown(false); }

    temporary_folder folder;
};

TEST_F(TaggedSideFile, TheStandInGivesTheBytesOfTheWholePictureThroughExifTool)
{
    const grey_plane untouched = brush_plane(6000, 4000, false);
    const grey_plane painted = brush_plane(900, 600, true);
    const auto packed = packed_planes(900, 600);
    const QByteArray grey_png = zev::encode_image(painted, "PNG", 83, 1);
    const QByteArray packed_png = zev::encode_image(packed, "PNG", 83, 1);
    const QByteArray record = QByteArray(3000, 'A').toHex().toUpper();
    const QString foreign = QString::fromUtf8("Zürich – 東京 \"q\" ✓");
    exif_tag_map with_title = side_file_tags(900, 600, record + foreign);
    with_title["Title"] = foreign;
    struct row
    {
        const char* what;
        QByteArray png;
        exif_tag_map tags;
        // Whether the stand-in's file takes the image data back.
        bool spliced;
        png_uint_32 format;
    };
    const row rows[] = {
        {"an untouched brush, photo-sized", zev::encode_image(untouched, "PNG", 83, 1),
         side_file_tags(6000, 4000, record), true, PNG_FORMAT_GRAY},
        {"a painted brush", grey_png, side_file_tags(900, 600, record), true, PNG_FORMAT_GRAY},
        {"brush, AI mask and shadow", packed_png, side_file_tags(900, 600, record), true, PNG_FORMAT_RGB},
        {"tags of other scripts", packed_png, with_title, true, PNG_FORMAT_RGB},
        {"a text chunk before the image data", with_chunk(packed_png, text_chunk("Software", "someone"), "IDAT"),
         side_file_tags(900, 600, record), true, PNG_FORMAT_RGB},
        {"a text chunk after the image data", with_chunk(grey_png, text_chunk("Comment", "late"), "IEND"),
         side_file_tags(900, 600, record), true, PNG_FORMAT_GRAY},
        {"a private chunk after the image data", with_chunk(grey_png, test_support::png_chunk("prVt", "x"), "IEND"),
         side_file_tags(900, 600, record), false, PNG_FORMAT_GRAY},
    };
    using road = zev::exiftool::tagged_png_road;
    int index = 0;
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.what);
        ASSERT_FALSE(r.png.isEmpty());
        const QString whole = folder.file(QStringLiteral("whole-%1.png").arg(index));
        road taken = road::stand_in;
        ASSERT_TRUE(zev::exiftool::write_tagged_png(r.png, whole, r.tags, road::whole_picture, &taken));
        EXPECT_EQ(taken, road::whole_picture);

        const QString tagged = folder.file(QStringLiteral("tagged-%1.png").arg(index++));
        ASSERT_TRUE(zev::exiftool::write_tagged_png(r.png, tagged, r.tags, road::stand_in, &taken));
        EXPECT_EQ(taken, r.spliced ? road::stand_in : road::whole_picture);
        const QByteArray bytes = files_test::read_file(tagged);
        EXPECT_EQ(bytes.size(), files_test::read_file(whole).size());
        EXPECT_TRUE(bytes == files_test::read_file(whole)) << "the bytes differ";

        EXPECT_TRUE(run("pngcheck", {tagged}).startsWith("OK")) << run("pngcheck", {tagged}).toStdString();
        const png_pixels original = read_png(folder.write("untagged.png", r.png), r.format);
        const png_pixels read = read_png(tagged, r.format);
        EXPECT_FALSE(read.bytes.empty());
        EXPECT_TRUE(read.bytes == original.bytes) << "the pixels differ";
        const QString tags = run("exiftool", {"-a", "-s", "-s", "-s", "-XMP-dc:Description", "-DerivedFromDocumentID",
                                              "-ExifImageWidth", "-Title", tagged});
        const QStringList lines = tags.split('\n', Qt::SkipEmptyParts);
        ASSERT_GE(lines.size(), 3) << tags.toStdString();
        EXPECT_EQ(lines[0], r.tags.at("Description"));
        EXPECT_EQ(lines[1], "sha256:00ff00ff");
        EXPECT_EQ(lines[2], r.tags.at("ExifImageWidth"));
        if (r.tags.count("Title") != 0)
        {
            EXPECT_EQ(lines.value(3), foreign);
        }
    }
}

// A picture whose image data is no single run of IDAT chunks is not stood
// in for: it goes through ExifTool whole, with the same file as a result;
// and a write that cannot make its new file fails and leaves what was there.
TEST_F(TaggedSideFile, APictureNotStoodInForGoesThroughExifToolWhole)
{
    const QByteArray png = zev::encode_image(brush_plane(300, 200, true), "PNG", 83, 1);
    const int second = png.indexOf("IDAT", png.indexOf("IDAT") + 4) - 4;
    ASSERT_GT(second, 0) << "the picture needs two IDAT chunks";
    const QByteArray split = png.left(second) + text_chunk("Comment", "between") + png.mid(second);
    const exif_tag_map tags = side_file_tags(300, 200, "0142656E64");

    const QString whole = folder.write("whole.png", split);
    ASSERT_TRUE(zev::exiftool::write_tags(whole, tags));
    const QString tagged = folder.file("tagged.png");
    auto road = zev::exiftool::tagged_png_road::stand_in;
    ASSERT_TRUE(zev::exiftool::write_tagged_png(split, tagged, tags, road, &road));
    EXPECT_EQ(road, zev::exiftool::tagged_png_road::whole_picture);
    EXPECT_TRUE(files_test::read_file(tagged) == files_test::read_file(whole));

    const QString taken = folder.write("taken.png", "someone else's");
    EXPECT_FALSE(zev::exiftool::write_tagged_png(png, taken, tags));
    EXPECT_EQ(files_test::read_file(taken), "someone else's");
}
}  // namespace
