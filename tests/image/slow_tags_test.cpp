// Photos whose picture decodes at once while ExifTool reads them for long
// (what follows the picture, a million empty chunks, thousands of pages)
// open without waiting for ExifTool: turned by the tags they tell
// themselves, with the log naming the tags that were not read, and
// ExifTool's read given up so that the next photo's tags do not wait
// behind it. Each is tagged by ExifTool, as a user's would be.
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include <FreeImage.h>
#include <QDataStream>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "image_files_fixture.h"
#include "toolkit/image/decoder_client.h"
#include "toolkit/image/image_freeimage.h"
#include "toolkit/image/image_unified.h"
#include "toolkit/image/load.h"
#include "toolkit/image/own_tags.h"
#include "toolkit/metadata/exiftool.h"

namespace
{
// "Rotate 90 CW" in Exif's numbers.
constexpr int turned_clockwise = 6;

QByteArray slow_tags_bytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool slow_tags_write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// The file grown by zeros that take no room on the disk.
bool slow_tags_grow(const QString& path, qint64 more)
{
    return ::truncate(QFile::encodeName(path).constData(), QFileInfo(path).size() + more) == 0;
}

quint32 png_crc(const QByteArray& bytes)
{
    quint32 crc = 0xffffffffu;
    for (const char byte : bytes)
    {
        crc ^= uint8_t(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xffffffffu;
}

QByteArray png_chunk(const char* type, const QByteArray& data)
{
    QByteArray chunk;
    QDataStream out(&chunk, QIODevice::WriteOnly);
    out << quint32(data.size());
    out.writeRawData(type, 4);
    out.writeRawData(data.constData(), data.size());
    const QByteArray covered = QByteArray(type, 4) + data;
    out << png_crc(covered);
    return chunk;
}

// A TIFF of pages of 8 x 8 RGB pixels, little-endian, but for its first
// page of 16 x 8 (whose turn shows), turned as the orientation says.
QByteArray many_page_tiff(int pages, int orientation)
{
    QByteArray file("II*\0\x08\0\0\0", 8);
    QDataStream out(&file, QIODevice::WriteOnly | QIODevice::Append);
    out.setByteOrder(QDataStream::LittleEndian);
    for (int page = 0; page < pages; ++page)
    {
        struct entry
        {
            quint16 tag, type;
            quint32 value;
        };
        const quint32 width = page == 0 ? 16 : 8;
        const quint32 bytes = width * 8 * 3;
        std::vector<entry> entries = {{256, 3, width}, {257, 3, 8}, {258, 3, 8}, {259, 3, 1},   {262, 3, 2},
                                      {273, 4, 0},     {277, 3, 3}, {278, 3, 8}, {279, 4, bytes}};
        if (page == 0)
            entries.insert(entries.begin() + 6, entry{274, 3, quint32(orientation)});
        const quint32 here = quint32(file.size());
        const quint32 pixels = here + 2 + 12 * quint32(entries.size()) + 4;
        for (entry& e : entries)
            if (e.tag == 273)
                e.value = pixels;
        out << quint16(entries.size());
        for (const entry& e : entries)
        {
            out << e.tag << e.type << quint32(1);
            if (e.type == 3)
                out << quint16(e.value) << quint16(0);
            else
                out << e.value;
        }
        out << quint32(page + 1 < pages ? pixels + bytes : 0);
        out.writeRawData(QByteArray(int(bytes), char(page % 200)).constData(), int(bytes));
    }
    return file;
}

class SlowTags : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        here_before = zev::decoder::decodes_here();
        zev::decoder::set_decodes_here(false);
        timeout_before = zev::exiftool::command_timeout();
        after_picture_before = zev::set_tags_wait_after_picture(0);
        zev::image_freeimage::initialise_libraries();
    }

    void TearDown() override
    {
        zev::set_tags_wait_after_picture(after_picture_before);
        zev::exiftool::set_command_timeout(timeout_before);
        zev::exiftool::set_stuck(false);
        zev::decoder::set_decodes_here(here_before);
    }

    QString file(const QString& name) const { return folder.filePath(name); }

    // A 32 x 16 picture, red left and blue right, in the format.
    QString picture(const QString& name, const char* format) const
    {
        QImage image(32, 16, QImage::Format_RGB32);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 32; ++x)
                image.setPixel(x, y, x < 16 ? qRgb(220, 30, 30) : qRgb(30, 30, 220));
        const QString path = file(name);
        EXPECT_TRUE(image.save(path, format));
        return path;
    }

    // The same picture as a WebP (FreeImage writes them here, Qt may not).
    QString webp(const QString& name) const
    {
        FIBITMAP* bitmap = FreeImage_Allocate(32, 16, 24);
        for (unsigned y = 0; y < 16; ++y)
            for (unsigned x = 0; x < 32; ++x)
            {
                RGBQUAD colour{BYTE(x < 16 ? 30 : 220), 30, BYTE(x < 16 ? 220 : 30), 0};
                FreeImage_SetPixelColor(bitmap, x, y, &colour);
            }
        const QString path = file(name);
        const bool saved = FreeImage_Save(FIF_WEBP, bitmap, QFile::encodeName(path).constData(), WEBP_LOSSLESS);
        FreeImage_Unload(bitmap);
        EXPECT_TRUE(saved);
        return path;
    }

    static void turn(const QString& path)
    {
        image_test::run_exiftool({QStringLiteral("-overwrite_original"),
                                  QStringLiteral("-Orientation#=%1").arg(turned_clockwise), path});
    }

    QTemporaryDir folder;
    bool here_before = false;
    int timeout_before = 0;
    int after_picture_before = 0;
};

TEST_F(SlowTags, APhotoWhosePictureIsInOpensWithItsOwnTagsWhileExifToolReadsOn)
{
    if (!FreeImage_FIFSupportsWriting(FIF_WEBP))
        GTEST_SKIP() << "FreeImage writes no WebP here";
    // A load that waited for ExifTool's answer (or its time-out) would show
    // these photos unturned.
    const struct
    {
        const char* what;
        std::function<QString()> make;
        // Whether ExifTool takes minutes, or a few seconds, over it.
        bool minutes;
    } rows[] = {
        {"a WebP followed by 1.5 GB",
         [&] {
             const QString path = webp(QStringLiteral("long.webp"));
             turn(path);
             EXPECT_TRUE(slow_tags_grow(path, qint64(1536) << 20));
             return path;
         },
         true},
        {"a PNG followed by 1.5 GB",
         [&] {
             const QString path = picture(QStringLiteral("long.png"), "PNG");
             turn(path);
             EXPECT_TRUE(slow_tags_grow(path, qint64(1536) << 20));
             return path;
         },
         true},
        {"a PNG of a million empty chunks",
         [&] {
             const QString path = picture(QStringLiteral("chunks.png"), "PNG");
             turn(path);
             QByteArray bytes = slow_tags_bytes(path);
             const int pixels = bytes.indexOf("IDAT") - 4;
             EXPECT_GT(pixels, 8);
             const QByteArray empty = png_chunk("teSt", QByteArray());
             QByteArray filler;
             filler.reserve(empty.size() * 1000000);
             for (int i = 0; i < 1000000; ++i)
                 filler += empty;
             bytes.insert(pixels, filler);
             EXPECT_TRUE(slow_tags_write(path, bytes));
             return path;
         },
         false},
        {"a TIFF of 10,000 pages of 8 x 8 (the first 16 x 8)",
         [&] {
             const QString path = file(QStringLiteral("pages.tif"));
             EXPECT_TRUE(slow_tags_write(path, many_page_tiff(10000, turned_clockwise)));
             return path;
         },
         false},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.what);
        const QString path = row.make();
        // ExifTool's own time-out is shorter than its read of each, yet
        // long beside a picture's: whichever gives its read up first, the
        // photo opens with the tags it tells itself.
        zev::exiftool::set_command_timeout(row.minutes ? 5000 : 500);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        zev::image_unified<zev::image_freeimage> photo;
        const bool loaded = photo.load(path, false, false, true);
        testing::internal::GetCapturedStdout();
        const std::string log = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(loaded) << log;
        EXPECT_EQ(photo.tags[QStringLiteral("Orientation")], QStringLiteral("Rotate 90 CW")) << log;
        EXPECT_EQ(photo.size().height() > photo.size().width(), true) << "shown unturned: " << log;
        // ExifTool's answer, where it came all the same within the picture's
        // time, is a whole one; else the log says what the photo goes without.
        const bool exiftool_answered = photo.tags.count(QStringLiteral("ImageWidth")) != 0;
        EXPECT_FALSE(row.minutes && exiftool_answered);
        if (!exiftool_answered)
        {
            EXPECT_NE(log.find(path.toStdString()), std::string::npos) << log;
            EXPECT_NE(log.find("its EXIF, IPTC and XMP tags"), std::string::npos) << log;
            EXPECT_NE(log.find("are not copied to its outputs"), std::string::npos) << log;
            EXPECT_NE(log.find("(Orientation)"), std::string::npos) << "the tags it keeps: " << log;
        }
    }

    // The reads given up leave ExifTool to the next photo at once.
    zev::exiftool::set_command_timeout(timeout_before);
    const QString healthy = picture(QStringLiteral("healthy.jpg"), "JPEG");
    bool bound_reached = true;
    bool loaded = false;
    zev::image_unified<zev::image_freeimage> next;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    {
        zev::decoder::waits_bound bound(std::chrono::steady_clock::now() + std::chrono::seconds(20),
                                        QStringLiteral("The drive did not answer within 20 s."));
        zev::set_tags_wait_after_picture(15000);
        loaded = next.load(healthy, false, false, true);
        bound_reached = bound.reached();
    }
    testing::internal::GetCapturedStdout();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(loaded) << log;
    EXPECT_FALSE(bound_reached) << log;
    EXPECT_EQ(next.tags.count(QStringLiteral("ImageWidth")), 1u) << "read without ExifTool's tags: " << log;
}

}  // namespace
