// A new file of a PNG's bytes in memory with tags written into them, against
// the installed exiftool: the same file as a write into the file in place.
#include <random>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QJsonObject>

#include <gtest/gtest.h>

#include "tests/metadata/exiftool_fixture.h"
#include "toolkit/metadata/exiftool.h"

namespace zev::test
{
namespace
{
using tagged_png_test = real_exiftool_test;

QByteArray file_bytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void write_bytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// A grey PNG of noise, so that its compressed bytes hold every value.
QByteArray noise_png(int width, int height)
{
    QImage image(width, height, QImage::Format_Grayscale8);
    std::mt19937 random(7);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.scanLine(y)[x] = uchar(random());
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, "PNG"));
    return bytes;
}

TEST_F(tagged_png_test, WritesTheBytesAWriteIntoTheFileGives)
{
    struct row
    {
        const char* name;
        QByteArray png;
        exif_tag_map tags;
    };
    const row rows[] = {
        {"small, a side file's tags",
         file_bytes(make_image("small.png", "PNG")),
         {{"Description", "0A1B2C3D4E5F"},
          {"Orientation#", "1"},
          {"ExifImageWidth", "8"},
          {"ExifImageHeight", "8"},
          {"DerivedFromDocumentID", "sha256:00ff"}}},
        {"awkward values",
         file_bytes(make_image("awkward.png", "PNG")),
         {{"Description", QString::fromUtf8("Zürich – 東京 \"q\"\n{ready0}\nIEND")}, {"Title", "a=b %s"}}},
        // Several reads of ExifTool's output, compressed bytes of every value.
        {"large noise", noise_png(1500, 1200), {{"Description", "noise"}, {"Orientation#", "1"}}},
    };
    for (const row& r : rows)
    {
        ASSERT_FALSE(r.png.isEmpty()) << r.name;
        const QString in_place = folder.filePath(QStringLiteral("in_place.png"));
        write_bytes(in_place, r.png);
        ASSERT_TRUE(exiftool::write_tags(in_place, r.tags)) << r.name;

        const QString written = folder.filePath(QStringLiteral("tagged.png"));
        QFile::remove(written);
        ASSERT_TRUE(exiftool::write_tagged_png(r.png, written, r.tags)) << r.name;
        EXPECT_EQ(file_bytes(written), file_bytes(in_place)) << r.name;

        const QJsonObject json = read_with_separate_exiftool(written);
        for (const auto& [tag, value] : r.tags)
        {
            if (!tag.endsWith('#'))
            {
                EXPECT_EQ(json.value(tag).toVariant().toString(), value) << r.name << " " << tag.toStdString();
            }
        }
        EXPECT_EQ(json.value("Error").toString(), QString()) << r.name;
    }
}

// False for bytes ExifTool cannot write and for a file that is there
// already (which stays as it was), and the commands after it are answered as
// ever.
TEST_F(tagged_png_test, FailsCleanlyAndTheDriverGoesOn)
{
    const QByteArray png = file_bytes(make_image("a.png", "PNG"));
    const QString taken = folder.filePath(QStringLiteral("taken.png"));
    write_bytes(taken, "someone else's");
    struct row
    {
        const char* name;
        QByteArray bytes;
        QString file;
        exif_tag_map tags;
    };
    const row rows[] = {
        {"not a PNG", QByteArray("this is no picture at all\n"), folder.filePath("x1.png"), {{"Description", "x"}}},
        {"cut off", png.left(png.size() / 2), folder.filePath("x2.png"), {{"Description", "x"}}},
        {"a name that is no tag name", png, folder.filePath("x3.png"), {{"-o", "x"}}},
        {"a file already there", png, taken, {{"Description", "x"}}},
    };
    const QString other = make_image("other.png", "PNG");
    for (const row& r : rows)
    {
        EXPECT_FALSE(exiftool::write_tagged_png(r.bytes, r.file, r.tags)) << r.name;
        EXPECT_FALSE(exiftool::is_stuck()) << r.name;
        EXPECT_EQ(exiftool::read_tags(other).count("ImageWidth"), 1u) << r.name;
    }
    EXPECT_EQ(file_bytes(taken), "someone else's");
}
}  // namespace
}  // namespace zev::test
