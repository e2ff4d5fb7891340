// The tags a photo tells itself (read while ExifTool still loads, or reads
// it long) turn and colour it as ExifTool's tags do, or say that they cannot
// tell. ExifTool, run as a program of its own, writes the tags and reads
// them back.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include <FreeImage.h>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "image_files_fixture.h"
#include "tests/support/exiftool_commands.h"
#include "tests/support/stalled_mount.h"
#include "toolkit/image/image_freeimage.h"
#include "toolkit/image/own_tags.h"

namespace
{
QByteArray own_tags_file_bytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The ExifTool command that prints the three tags loading reads.
QStringList tags_command(const QString& path)
{
    return {"-S", "-Orientation", "-ColorSpace", "-InteropIndex", path};
}

// The tags of what that command printed.
exif_tag_map printed_tags(const QByteArray& out)
{
    exif_tag_map tags;
    for (const QByteArray& line : out.split('\n'))
    {
        const int colon = line.indexOf(": ");
        if (colon > 0)
            tags[QString::fromUtf8(line.left(colon))] = QString::fromUtf8(line.mid(colon + 2)).trimmed();
    }
    return tags;
}

exif_tag_map exiftool_tags(const QString& path)
{
    return printed_tags(image_test::run_exiftool(tags_command(path)));
}

class OwnTags : public ::testing::Test
{
protected:
    QTemporaryDir folder;

    // A small untagged JPEG.
    QString untagged_jpeg(const QString& name)
    {
        const QString path = folder.filePath(name);
        QImage picture(24, 16, QImage::Format_RGB32);
        picture.fill(qRgb(120, 60, 30));
        EXPECT_TRUE(picture.save(path, "JPEG", 90));
        return path;
    }
    // The ExifTool command that tags the file with the arguments.
    static QStringList tagging_command(const QString& path, const QStringList& arguments)
    {
        return QStringList{"-overwrite_original"} + arguments + QStringList{path};
    }
    // A small JPEG tagged by ExifTool with the arguments (none: untagged).
    QString tagged_jpeg(const QString& name, const QStringList& arguments)
    {
        const QString path = untagged_jpeg(name);
        if (!arguments.isEmpty())
            image_test::run_exiftool(tagging_command(path, arguments));
        return path;
    }
};

TEST_F(OwnTags, TurnAndColourAJpegAsExifToolsTagsDo)
{
    struct row
    {
        const char* name;
        QStringList arguments;
    };
    std::vector<row> rows = {
        {"untagged", {}},
        {"adobe rgb by its interoperability index", {"-ColorSpace#=65535", "-InteropIndex=R03"}},
        {"srgb by its interoperability index", {"-ColorSpace#=1", "-InteropIndex=R98"}},
        {"uncalibrated without an index", {"-ColorSpace#=65535"}},
        {"big-endian, rotated and adobe",
         {"-ExifByteOrder=Big-endian", "-Orientation#=6", "-ColorSpace#=65535", "-InteropIndex=R03"}},
        {"a comment beside the tags", {"-Orientation#=8", "-Comment=rotated"}},
    };
    for (int orientation = 1; orientation <= 8; ++orientation)
        rows.push_back({"orientation", {QStringLiteral("-Orientation#=%1").arg(orientation)}});
    // One ExifTool tags every photo, then one reads them all back.
    std::vector<QString> paths;
    std::vector<QStringList> tagging;
    std::vector<QStringList> reading;
    for (const row& r : rows)
    {
        paths.push_back(untagged_jpeg(QStringLiteral("photo %1.jpg").arg(paths.size())));
        if (!r.arguments.isEmpty())
            tagging.push_back(tagging_command(paths.back(), r.arguments));
        reading.push_back(tags_command(paths.back()));
    }
    const std::vector<test_support::exiftool_answer> tagged = test_support::run_exiftool_commands(tagging);
    ASSERT_EQ(tagged.size(), tagging.size());
    for (const test_support::exiftool_answer& answer : tagged)
        EXPECT_TRUE(answer.errors.isEmpty()) << answer.errors.toStdString();
    const std::vector<test_support::exiftool_answer> read = test_support::run_exiftool_commands(reading);
    ASSERT_EQ(read.size(), reading.size());
    for (std::size_t index = 0; index < rows.size(); ++index)
    {
        const row& r = rows[index];
        SCOPED_TRACE(r.name + (" " + r.arguments.join(' ').toStdString()));
        const QString& path = paths[index];
        const std::optional<exif_tag_map> own = zev::jpeg_own_tags(own_tags_file_bytes(path));
        ASSERT_TRUE(own.has_value());
        const exif_tag_map answered = printed_tags(read[index].out);
        EXPECT_TRUE(zev::tags_decide_alike(*own, answered));
        // The texts loading reads are ExifTool's own.
        for (const char* tag : {"Orientation", "ColorSpace"})
        {
            const auto mine = own->find(QString::fromLatin1(tag));
            const auto theirs = answered.find(QString::fromLatin1(tag));
            ASSERT_EQ(mine != own->end(), theirs != answered.end()) << tag;
            if (mine != own->end())
            {
                EXPECT_EQ(mine->second, theirs->second) << tag;
            }
        }
        EXPECT_EQ(zev::read_own_tags(path), own) << "the file's head as read from the drive";
    }
}

TEST_F(OwnTags, SayTheyCannotTellWhereExifToolMayAnswerOtherwise)
{
    const QString exif = tagged_jpeg(QStringLiteral("exif.jpg"), {"-Orientation#=6"});
    const QByteArray whole = own_tags_file_bytes(exif);
    const QString png = folder.filePath(QStringLiteral("photo.png"));
    QImage(8, 8, QImage::Format_RGB32).save(png, "PNG");
    // A second Exif block after the first.
    QByteArray twice = whole;
    const int first_block = whole.indexOf(QByteArray("Exif\0\0", 6)) - 4;
    ASSERT_GT(first_block, 0);
    const int block_length = ((uchar(whole[first_block + 2]) << 8) | uchar(whole[first_block + 3])) + 2;
    twice.insert(first_block + block_length, whole.mid(first_block, block_length));
    const struct
    {
        const char* name;
        QByteArray bytes;
    } rows[] = {
        {"an orientation in the XMP block alone",
         own_tags_file_bytes(tagged_jpeg(QStringLiteral("xmp.jpg"), {"-XMP-tiff:Orientation#=6"}))},
        {"a head cut short", whole.left(whole.indexOf(QByteArray("Exif\0\0", 6)) + 20)},
        {"two Exif blocks", twice},
        {"a PNG", own_tags_file_bytes(png)},
        {"nothing", QByteArray()},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        EXPECT_FALSE(zev::jpeg_own_tags(row.bytes).has_value());
    }
    EXPECT_FALSE(zev::read_own_tags(folder.filePath(QStringLiteral("missing.jpg"))).has_value());
}

// A PNG, a WebP and a TIFF tell their orientation and colour space as
// ExifTool reads them, from the parts before or within their picture:
// what follows it (here a gigabyte of zeros) is not read.
TEST_F(OwnTags, TurnAndColourPngWebPAndTiffAsExifToolsTagsDo)
{
    zev::image_freeimage::initialise_libraries();
    const auto picture = [this](const QString& name, FREE_IMAGE_FORMAT format) {
        FIBITMAP* bitmap = FreeImage_Allocate(24, 16, 24);
        const QString path = folder.filePath(name);
        EXPECT_TRUE(FreeImage_Save(format, bitmap, QFile::encodeName(path).constData(), 0));
        FreeImage_Unload(bitmap);
        return path;
    };
    const struct
    {
        const char* name;
        FREE_IMAGE_FORMAT format;
        QStringList arguments;
    } rows[] = {
        {"untagged.png", FIF_PNG, {}},
        {"turned.png", FIF_PNG, {"-Orientation#=6"}},
        {"adobe.png", FIF_PNG, {"-Orientation#=3", "-ColorSpace#=65535", "-InteropIndex=R03"}},
        {"untagged.webp", FIF_WEBP, {}},
        {"turned.webp", FIF_WEBP, {"-Orientation#=8"}},
        {"untagged.tif", FIF_TIFF, {}},
        {"turned.tif", FIF_TIFF, {"-Orientation#=5"}},
        {"big-endian.tif", FIF_TIFF, {"-ExifByteOrder=Big-endian", "-Orientation#=6", "-ColorSpace#=1"}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        if (!FreeImage_FIFSupportsWriting(row.format))
            continue;
        const QString path = picture(QString::fromLatin1(row.name), row.format);
        if (!row.arguments.isEmpty())
            image_test::run_exiftool(tagging_command(path, row.arguments));
        const exif_tag_map answered = exiftool_tags(path);
        ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), QFileInfo(path).size() + (qint64(1) << 30)), 0);
        const std::optional<exif_tag_map> own = zev::read_own_tags(path);
        ASSERT_TRUE(own.has_value());
        EXPECT_TRUE(zev::tags_decide_alike(*own, answered));
        for (const char* tag : {"Orientation", "ColorSpace"})
        {
            const auto mine = own->find(QString::fromLatin1(tag));
            const auto theirs = answered.find(QString::fromLatin1(tag));
            ASSERT_EQ(mine != own->end(), theirs != answered.end()) << tag;
            if (mine != own->end())
            {
                EXPECT_EQ(mine->second, theirs->second) << tag;
            }
        }
    }
}

// Where a PNG or WebP keeps tags ExifTool may read another orientation
// from (XMP, or Exif kept as text), its own tags cannot tell.
TEST_F(OwnTags, SayTheyCannotTellWhereAPngOrWebPKeepsXmp)
{
    zev::image_freeimage::initialise_libraries();
    for (const auto format : {FIF_PNG, FIF_WEBP})
    {
        if (!FreeImage_FIFSupportsWriting(format))
            continue;
        FIBITMAP* bitmap = FreeImage_Allocate(24, 16, 24);
        const QString path = folder.filePath(format == FIF_PNG ? "xmp.png" : "xmp.webp");
        ASSERT_TRUE(FreeImage_Save(format, bitmap, QFile::encodeName(path).constData(), 0));
        FreeImage_Unload(bitmap);
        image_test::run_exiftool(tagging_command(path, {"-XMP-tiff:Orientation#=6"}));
        SCOPED_TRACE(path.toStdString());
        EXPECT_FALSE(zev::read_own_tags(path).has_value());
    }
}

// The head is read in growing pieces: one longer than the first piece
// (comments before the picture) still tells.
TEST_F(OwnTags, ALongHeadIsReadToItsFirstScan)
{
    const QString path = tagged_jpeg(QStringLiteral("long head.jpg"), {"-Orientation#=3"});
    QByteArray bytes = own_tags_file_bytes(path);
    QByteArray comments;
    for (int i = 0; i < 5; ++i)
        comments += QByteArray("\xff\xfe\xea\x60", 4) + QByteArray(60000 - 2, 'c');
    bytes.insert(2, comments);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
    file.close();
    const std::optional<exif_tag_map> own = zev::read_own_tags(path);
    ASSERT_TRUE(own.has_value());
    EXPECT_EQ(own->at(QStringLiteral("Orientation")), QStringLiteral("Rotate 180"));
    EXPECT_TRUE(zev::tags_decide_alike(*own, exiftool_tags(path)));
}
// A photo on a share whose reads stall: its head is read by a child
// process, so no thread of this one waits in the kernel's read (where it
// could not end, nor let the program end, until the share answered).
TEST(OwnTagsStalled, AStalledReadHoldsAChildProcessNotAThreadOfThisOne)
{
    test_support::stalled_mount disk("stalled.jpg", 1 << 20);
    if (!disk.unavailable().empty())
        GTEST_SKIP() << "No stalled file can be made: " << disk.unavailable();
    std::atomic<bool> read{false};
    std::thread reader([&disk, &read] {
        zev::read_own_tags(disk.path());
        read = true;
    });
    for (int tries = 0; disk.stalled_reads() < 1 && tries < 5000; ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_GE(disk.stalled_reads(), 1);
    EXPECT_EQ(test_support::threads_waiting_on_a_share(), 0) << "a thread of this process waits in the stalled read";
    disk.release();
    reader.join();
    EXPECT_TRUE(read);
    EXPECT_FALSE(disk.released_by_safety_net());
}
}  // namespace
