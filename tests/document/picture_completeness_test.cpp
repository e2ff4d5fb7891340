// Whether a JPEG, PNG or TIFF holds its whole picture, cut at every kind of
// place a paused copy may stop, and whole in the layouts cameras and
// programs write (progressive scans, bytes after the end marker); and what
// the check reads of a file that grows huge.
#include "src/document/picture_completeness.h"

#include <algorithm>
#include <cstdint>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "tests/support/png_chunks.h"
#include "toolkit/image/picture_header.h"

namespace
{
QImage noisy_picture()
{
    QImage image(96, 64, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb((x * 37 + y * 11) % 256, (x * y) % 256, (x * 5 + y * 53) % 256));
    return image;
}

QByteArray encoded(const char* format, bool progressive = false)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setProgressiveScanWrite(progressive);
    writer.write(noisy_picture());
    return bytes;
}

// A small big-endian TIFF put together by hand: one strip after the
// directory, as some writers lay it out.
QByteArray big_endian_tiff()
{
    QByteArray bytes("MM\0\x2a\0\0\0\x08", 8);
    const auto number = [&bytes](quint32 value, int width) {
        for (int i = width - 1; i >= 0; --i)
            bytes.append(char((value >> (8 * i)) & 0xFF));
    };
    const int entries = 8;
    const quint32 strip = 8 + 2 + entries * 12 + 4;
    number(entries, 2);
    const quint32 fields[entries][4] = {{256, 3, 1, 16 << 16}, {257, 3, 1, 16 << 16}, {258, 3, 1, 8 << 16},
                                        {259, 3, 1, 1 << 16},  {262, 3, 1, 1 << 16},  {273, 4, 1, strip},
                                        {278, 3, 1, 16 << 16}, {279, 4, 1, 256}};
    for (const auto& f : fields)
    {
        number(f[0], 2);
        number(f[1], 2);
        number(f[2], 4);
        number(f[3], 4);
    }
    number(0, 4);
    for (int i = 0; i < 256; ++i)
        bytes.append(char(i));
    return bytes;
}

TEST(PictureCompleteness, WholePicturesPassAndCutOnesAreFound)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    struct row
    {
        const char* name;
        QByteArray whole;
    };
    const QByteArray jpeg = encoded("JPG");
    // Stray bytes after the first segment, which decoders skip.
    const int second_segment = 4 + ((uchar(jpeg[4]) << 8) | uchar(jpeg[5]));
    const row rows[] = {
        {"a.jpg", jpeg},
        {"stray.jpg", jpeg.left(second_segment) + QByteArray("\x00\x13\x37", 3) + jpeg.mid(second_segment)},
        {"progressive.jpg", encoded("JPG", true)},
        {"a.png", encoded("PNG")},
        {"a.tif", encoded("TIFF")},
        {"big-endian.tif", big_endian_tiff()},
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.name);
        ASSERT_GT(r.whole.size(), 200);
        const QString path = folder.filePath(r.name);
        const auto cut_at = [&](const QByteArray& bytes) {
            QFile file(path);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(bytes);
            file.close();
            return vel::picture_cut_short(path);
        };
        EXPECT_FALSE(cut_at(r.whole));
        EXPECT_FALSE(cut_at(r.whole + QByteArray(300, '\0'))) << "bytes after the end are no cut";
        for (const int kept : {r.whole.size() / 10, r.whole.size() / 2, r.whole.size() - 3, r.whole.size() - 1})
            EXPECT_TRUE(cut_at(r.whole.left(kept))) << kept << " of " << r.whole.size();
    }
    // Another format is not judged here, nor is a missing file.
    EXPECT_FALSE(vel::picture_cut_short(folder.filePath("missing.jpg")));
    QFile other(folder.filePath("a.bmp"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write(encoded("BMP").left(100));
    other.close();
    EXPECT_FALSE(vel::picture_cut_short(folder.filePath("a.bmp")));
}

// A camera's JPEG carries a small JPEG of its own, the EXIF thumbnail, with
// its own end marker, long before the main picture ends. A copy that
// stopped anywhere after that thumbnail is still cut short, with or without
// stray bytes where a segment should begin (the thumbnail's end marker is
// no end of the main picture).
TEST(PictureCompleteness, AThumbnailsEndMarkerIsNoEndOfThePicture)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString photo = folder.filePath("camera.jpg");
    const QString thumbnail = folder.filePath("thumbnail.jpg");
    {
        QFile file(photo);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(encoded("JPG"));
    }
    ASSERT_TRUE(noisy_picture().scaled(24, 16).save(thumbnail, "JPG"));
    QProcess exiftool;
    exiftool.start("exiftool", {"-q", "-overwrite_original", "-ThumbnailImage<=" + thumbnail, photo});
    ASSERT_TRUE(exiftool.waitForFinished(60000)) << "exiftool did not run";
    ASSERT_EQ(exiftool.exitCode(), 0) << exiftool.readAllStandardError().toStdString();
    QFile file(photo);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray whole = file.readAll();
    QFile thumbnail_file(thumbnail);
    ASSERT_TRUE(thumbnail_file.open(QIODevice::ReadOnly));
    const QByteArray thumbnail_bytes = thumbnail_file.readAll();
    const int thumbnail_at = whole.indexOf(thumbnail_bytes);
    ASSERT_GT(thumbnail_at, 0) << "the thumbnail is inside the photo";
    const int thumbnail_end = thumbnail_at + thumbnail_bytes.size();
    ASSERT_EQ(whole.indexOf(QByteArray::fromHex("FFD9")), thumbnail_end - 2) << "its end marker comes first";

    const int first_segment_end = 4 + ((uchar(whole[4]) << 8) | uchar(whole[5]));
    ASSERT_LT(first_segment_end, thumbnail_at);
    struct row
    {
        const char* what;
        QByteArray whole;
        int stray;  // stray bytes before the thumbnail's segment
    };
    const QByteArray stray("\x00\x13\x37", 3);
    const row rows[] = {
        {"as the camera wrote it", whole, 0},
        {"stray bytes after the first segment", whole.left(first_segment_end) + stray + whole.mid(first_segment_end),
         stray.size()},
    };
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.what);
        QByteArray bytes = r.whole;
        QBuffer buffer(&bytes);
        ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
        EXPECT_FALSE(vel::picture_cut_short(buffer)) << "the whole photo passes";
        buffer.close();
        for (int kept = thumbnail_end + r.stray; kept < r.whole.size() - 1; ++kept)
        {
            QByteArray cut = r.whole.left(kept);
            QBuffer cut_buffer(&cut);
            ASSERT_TRUE(cut_buffer.open(QIODevice::ReadOnly));
            if (!vel::picture_cut_short(cut_buffer))
            {
                ADD_FAILURE() << "a copy stopped at " << kept << " of " << r.whole.size() << " passes as whole";
                break;
            }
        }
    }
}

// What the check reads, through the file it is handed.
class counting_file : public QIODevice
{
public:
    explicit counting_file(const QString& path) : file(path) {}
    bool open(OpenMode mode) override { return file.open(mode | Unbuffered) && QIODevice::open(mode | Unbuffered); }
    bool isSequential() const override { return false; }
    qint64 size() const override { return file.size(); }
    bool seek(qint64 position) override { return QIODevice::seek(position) && file.seek(position); }
    qint64 read_bytes = 0;

protected:
    qint64 readData(char* data, qint64 most) override
    {
        const qint64 got = file.read(data, most);
        read_bytes += std::max<qint64>(got, 0);
        return got;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QFile file;
};

// A copy of 1.5 GB under way: the start of the picture is there, the rest
// not yet (a sparse file, the zeros a copier has not filled). The check
// reads a few blocks of it, never the file; and a picture of the allowed
// size that has grown past what it can be is not looked at.
TEST(PictureCompleteness, AHugeFileStillArrivingIsJudgedFromAFewBlocks)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    using test_support::png_chunk;
    const QByteArray png_start = test_support::png_signature() +
                                 png_chunk("IHDR", QByteArray("\0\0\x4e\x20\0\0\x4e\x20\x08\x06\0\0\0", 13));
    const QByteArray jpeg = encoded("JPG");
    const int scan = jpeg.indexOf(QByteArray::fromHex("FFDA"));
    ASSERT_GT(scan, 0);
    struct row
    {
        const char* name;
        QByteArray start;
    };
    const row rows[] = {
        {"zeros.png", png_start},
        {"long-idat.png", png_start + test_support::png_number(1500000000u) + "IDAT"},
        {"long-private-chunk.png", png_start + test_support::png_number(1500000000u) + "prVt"},
        {"scan.jpg", jpeg.left(scan + 64)},
        {"no-directory-yet.tif", QByteArray("II\x2a\0\0\0\0\0", 8)},
        {"directory-in-zeros.tif", QByteArray("II\x2a\0\0\0\0\x50", 8)},
        {"directory-beyond.tif", QByteArray("II\x2a\0\xff\xff\xff\x7f", 8)},
    };
    constexpr qint64 huge = qint64(1500) * 1024 * 1024;
    for (const row& r : rows)
    {
        SCOPED_TRACE(r.name);
        const QString path = folder.filePath(r.name);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(r.start);
        ASSERT_TRUE(file.resize(huge));
        file.close();
        counting_file counted(path);
        ASSERT_TRUE(counted.open(QIODevice::ReadOnly));
        EXPECT_TRUE(vel::picture_cut_short(counted));
        EXPECT_LT(counted.read_bytes, 256 * 1024) << "of " << huge;
        EXPECT_TRUE(vel::picture_cut_short(path));
    }
    const uint64_t allowed = zev::max_picture_pixels.exchange(1000);
    EXPECT_FALSE(vel::picture_cut_short(folder.filePath("zeros.png"))) << "larger than its bound: the decoder refuses it";
    zev::max_picture_pixels = allowed;
}
}  // namespace
