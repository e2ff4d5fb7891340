// The size bounds that hold before a decoder runs: headers of every format
// are weighed against max_picture_pixels, progressive JPEGs of too many scans
// are refused, and a special file that claims no size is read no further
// than a picture of the allowed size can be long.
#include <cstdint>
#include <iostream>
#include <sstream>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "tools/hostile_pictures/hostile_pictures.h"
#include "toolkit/image/image_freeimage.h"
#include "toolkit/image/picture_file.h"
#include "toolkit/image/picture_header.h"

namespace
{
void put_big(QByteArray& bytes, int at, uint32_t value, int count)
{
    for (int i = 0; i < count; ++i)
        bytes[at + i] = char(value >> (8 * (count - 1 - i)));
}

void put_little(QByteArray& bytes, int at, uint32_t value, int count)
{
    for (int i = 0; i < count; ++i)
        bytes[at + i] = char(value >> (8 * i));
}

// Headers of 200-byte files claiming 40000 x 40000 pixels.
QByteArray claiming(const char* format)
{
    const std::string name = format;
    QByteArray bytes(200, '\0');
    if (name == "dds")
    {
        bytes.replace(0, 4, "DDS ");
        put_little(bytes, 4, 124, 4);
        put_little(bytes, 12, 40000, 4);
        put_little(bytes, 16, 40000, 4);
        put_little(bytes, 76, 32, 4);  // the pixel format's own size
    }
    else if (name == "gif")
    {
        bytes.replace(0, 6, "GIF89a");
        put_little(bytes, 6, 40000, 2);
        put_little(bytes, 8, 40000, 2);
    }
    else if (name == "pcx")
    {
        bytes[0] = 10;
        bytes[1] = 5;
        bytes[2] = 1;
        bytes[3] = 8;
        put_little(bytes, 8, 39999, 2);
        put_little(bytes, 10, 39999, 2);
        bytes[65] = 3;
        put_little(bytes, 66, 40000, 2);
    }
    else if (name == "ppm")
    {
        bytes = QByteArray("P6\n# made here\n40000 40000\n255\n") + QByteArray(160, '\x7f');
    }
    else if (name == "psd")
    {
        bytes.replace(0, 4, "8BPS");
        put_big(bytes, 4, 1, 2);
        put_big(bytes, 12, 3, 2);
        put_big(bytes, 14, 40000, 4);
        put_big(bytes, 18, 40000, 4);
        put_big(bytes, 22, 8, 2);
        put_big(bytes, 24, 3, 2);
    }
    else if (name == "ras")
    {
        put_big(bytes, 0, 0x59A66A95, 4);
        put_big(bytes, 4, 40000, 4);
        put_big(bytes, 8, 40000, 4);
        put_big(bytes, 12, 24, 4);
        put_big(bytes, 20, 2, 4);
    }
    else if (name == "sgi")
    {
        put_big(bytes, 0, 474, 2);
        bytes[2] = 1;
        bytes[3] = 1;
        put_big(bytes, 4, 3, 2);
        put_big(bytes, 6, 40000, 2);
        put_big(bytes, 8, 40000, 2);
        put_big(bytes, 10, 3, 2);
    }
    else if (name == "tga")
    {
        bytes[2] = 10;
        put_little(bytes, 12, 40000, 2);
        put_little(bytes, 14, 40000, 2);
        bytes[16] = 24;
        bytes[17] = 0x20;
    }
    else if (name == "webp")
    {
        // Lossless: 14 bits of width - 1 and of height - 1; 16383 x 16383 is
        // the most it can claim, so the cap is lowered for it below.
        bytes.replace(0, 4, "RIFF");
        put_little(bytes, 4, 192, 4);
        bytes.replace(8, 8, "WEBPVP8L");
        put_little(bytes, 16, 180, 4);
        bytes[20] = 0x2F;
        put_little(bytes, 21, 16382u | (16382u << 14), 4);
    }
    return bytes;
}

TEST(PictureCaps, HeadersOfEveryFormatAreWeighedAgainstThePixelCap)
{
    const uint64_t before = zev::max_picture_pixels.exchange(100000000);
    for (const char* format : {"dds", "gif", "pcx", "ppm", "psd", "ras", "sgi", "tga", "webp"})
    {
        const QString refusal = zev::picture_refusal(claiming(format));
        const QString expected = std::string(format) == "webp" ? QStringLiteral("Its picture of 16383 x 16383 pixels")
                                                               : QStringLiteral("Its picture of 40000 x 40000 pixels");
        EXPECT_TRUE(refusal.startsWith(expected)) << format << ": " << refusal.toStdString();
    }
    zev::max_picture_pixels = before;
}

TEST(PictureCaps, ProgressiveJpegOfTooManyScansIsRefused)
{
    struct row
    {
        int scans;
        bool refused;
    };
    for (const row& tried : {row{10, false}, row{1000, false}, row{1001, true}, row{20000, true}})
    {
        const QString refusal = zev::picture_refusal(hostile::progressive_jpeg(tried.scans));
        EXPECT_EQ(refusal == QStringLiteral("Its progressive picture has more than 1000 scans."), tried.refused)
            << tried.scans << ": " << refusal.toStdString();
    }
}

TEST(PictureCaps, SpecialFileClaimingNoSizeIsReadOnlyUpToTheBound)
{
    QTemporaryDir folder;
    // The map of a process's pages claims 0 bytes and goes on for gigabytes;
    // under the default cap the bound alone would still let 2 GB be read.
    const QString link = folder.filePath(QStringLiteral("photo.jpg"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/proc/self/pagemap"), link));
    ASSERT_EQ(zev::max_picture_pixels.load(), zev::default_max_picture_pixels);

    QByteArray bytes;
    QString refusal;
    EXPECT_FALSE(zev::read_picture_file(link, bytes, refusal));
    EXPECT_TRUE(bytes.isEmpty());
    EXPECT_EQ(refusal, QStringLiteral("It claims no size and does not start like a picture."));

    std::ostringstream error;
    std::streambuf* previous = std::cerr.rdbuf(error.rdbuf());
    zev::image_freeimage photo;
    photo.load(link, {});
    const QImage qimage = zev::read_qimage(link);
    std::cerr.rdbuf(previous);
    EXPECT_FALSE(photo.is_valid());
    EXPECT_TRUE(qimage.isNull());
    const std::string expected = "Can't load " + link.toStdString() + ". It claims no size";
    EXPECT_NE(error.str().find(expected), std::string::npos) << error.str();

    // Ordinary files are read whole.
    const QString small = folder.filePath(QStringLiteral("small.bin"));
    QFile file(small);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(5000, 'x'));
    file.close();
    EXPECT_TRUE(zev::read_picture_file(small, bytes, refusal));
    EXPECT_EQ(bytes.size(), 5000);
}
}  // namespace
