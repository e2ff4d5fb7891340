// The decoder's memory follows what a file holds, not what it claims: each
// file below is decoded by a child process running the decoder's own code,
// and the child's resident peak is measured. A chunk that claims gigabytes
// in a file of kilobytes, a header of 100 MP over a gigabyte and a half of
// claimed pixels, pictures of every format followed by 1.5 GB (sparse files:
// no disk taken) cost a few megabytes; a small sound picture with 17 MiB of
// text opens. A file is read only as far as its header's picture can need at
// its format's own depth.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <vector>

#include <FreeImage.h>
#include <QFile>
#include <QImage>
#include <QSize>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "tests/image/decoder_fixture.h"
#include "tests/image/tiff_layouts_fixture.h"
#include "tests/support/available_memory.h"
#include "tests/support/png_chunks.h"
#include "tests/support/process_memory.h"
#include "tests/support/sanitizer_time.h"
#include "tests/support/tiff_bytes.h"
#include "toolkit/image/image_freeimage.h"
#include "toolkit/image/load.h"
#include "toolkit/image/picture_header.h"

namespace
{
using test_support::png_chunk;
using test_support::png_number;

constexpr qint64 mebibyte = qint64(1) << 20;

struct child_decode
{
    bool valid = false;
    int width = 0;
    int height = 0;
    qint64 peak_growth_kb = -1;
    QString failure;
};

// The file decoded as the decoder process decodes it, in a child of its own,
// with the child's resident peak from the start of the decode.
child_decode decode_in_child(const QString& path)
{
    int channel[2];
    if (::pipe(channel) != 0)
        return {};
    const pid_t child = ::fork();
    if (child == 0)
    {
        ::close(channel[0]);
        const decoder_test::decoding_here here;
        const test_support::resident_peak peak;
        zev::image_freeimage image;
        image.load(path, {});
        const QByteArray report = QByteArray::number(image.is_valid() ? 1 : 0) + '\n' +
                                  QByteArray::number(image.width()) + '\n' + QByteArray::number(image.height()) +
                                  '\n' + QByteArray::number(peak.growth_kb()) + '\n' +
                                  zev::last_load_failure().toUtf8();
        for (qint64 at = 0; at < report.size();)
        {
            const ssize_t written = ::write(channel[1], report.constData() + at, std::size_t(report.size() - at));
            if (written <= 0)
                break;
            at += written;
        }
        ::_exit(0);
    }
    ::close(channel[1]);
    QByteArray report;
    char piece[4096];
    for (ssize_t got; (got = ::read(channel[0], piece, sizeof piece)) > 0;)
        report.append(piece, int(got));
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    const QList<QByteArray> lines = report.split('\n');
    if (lines.size() < 5)
        return {};
    child_decode result;
    result.valid = lines[0] == "1";
    result.width = lines[1].toInt();
    result.height = lines[2].toInt();
    result.peak_growth_kb = lines[3].toLongLong();
    result.failure = QString::fromUtf8(report.mid(lines[0].size() + lines[1].size() + lines[2].size() +
                                                  lines[3].size() + 4));
    return result;
}

QByteArray little_endian(uint32_t value, int bytes)
{
    QByteArray out;
    for (int i = 0; i < bytes; ++i)
        out += char((value >> (8 * i)) & 0xFF);
    return out;
}

// An icon file of one picture: the bytes of a PNG, or a bitmap of the
// picture with its (empty) mask.
QByteArray icon_of(const QByteArray& picture, bool png, int width, int height)
{
    QByteArray entry = picture;
    if (!png)
    {
        // The bitmap without its file header, its height counting the mask's rows.
        entry = picture.mid(14);
        entry.replace(8, 4, little_endian(uint32_t(height * 2), 4));
        entry += QByteArray((width + 31) / 32 * 4 * height, '\0');
    }
    return little_endian(0, 2) + little_endian(1, 2) + little_endian(1, 2) + char(width) + char(height) + '\0' +
           '\0' + little_endian(1, 2) + little_endian(png ? 32 : 24, 2) + little_endian(uint32_t(entry.size()), 4) +
           little_endian(22, 4) + entry;
}

// An X bitmap of the picture's darker pixels.
QByteArray xbm_of(const QImage& picture)
{
    QByteArray text = QByteArray("#define photo_width ") + QByteArray::number(picture.width()) +
                      "\n#define photo_height " + QByteArray::number(picture.height()) +
                      "\nstatic unsigned char photo_bits[] = {\n";
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); x += 8)
        {
            unsigned value = 0;
            for (int bit = 0; bit < 8 && x + bit < picture.width(); ++bit)
                if (qGray(picture.pixel(x + bit, y)) < 128)
                    value |= 1u << bit;
            text += QByteArray(" 0x") + QByteArray::number(value, 16).rightJustified(2, '0') + ",";
        }
    text.chop(1);
    return text + " };\n";
}

// A plain-text PPM of the picture.
QByteArray plain_ppm_of(const QImage& picture)
{
    QByteArray text = "P3\n" + QByteArray::number(picture.width()) + " " + QByteArray::number(picture.height()) +
                      "\n255\n";
    for (int y = 0; y < picture.height(); ++y)
    {
        for (int x = 0; x < picture.width(); ++x)
        {
            const QRgb pixel = picture.pixel(x, y);
            text += QByteArray::number(qRed(pixel)) + ' ' + QByteArray::number(qGreen(pixel)) + ' ' +
                    QByteArray::number(qBlue(pixel)) + ' ';
        }
        text += '\n';
    }
    return text;
}

// A 64 x 48 IFF picture of one plane, stored as it is.
QByteArray iff_picture()
{
    const auto big = [](uint32_t value, int bytes) {
        QByteArray out;
        for (int i = bytes - 1; i >= 0; --i)
            out += char((value >> (8 * i)) & 0xFF);
        return out;
    };
    const QByteArray header = big(64, 2) + big(48, 2) + big(0, 4) + char(1) + char(0) + char(0) + char(0) +
                              big(0, 2) + char(10) + char(11) + big(64, 2) + big(48, 2);
    QByteArray rows;
    for (int y = 0; y < 48; ++y)
        rows += QByteArray(8, char(y % 2 == 0 ? 0xAA : 0x55));
    const QByteArray body = "ILBM" + QByteArray("BMHD") + big(uint32_t(header.size()), 4) + header + "CMAP" +
                            big(6, 4) + QByteArray("\x00\x00\x00\xff\xff\xff", 6) + "BODY" +
                            big(uint32_t(rows.size()), 4) + rows;
    return "FORM" + big(uint32_t(body.size()), 4) + body;
}

struct claiming_file
{
    const char* what;
    QByteArray bytes;
    qint64 size;      // the file's size: past its bytes, zeros that take no disk
    bool opens;       // as a picture of picture_size
    QString failure;  // what a refusal says, after the file's name
    // Formats told by their name rather than their contents have it.
    QString name = QStringLiteral("picture");
    QSize picture_size = QSize(64, 48);
};

TEST(DecoderPeakMemory, AFileCostsWhatItHoldsNotWhatItClaims)
{
    const QImage photo = decoder_test::test_picture(64, 48);
    const QByteArray png = decoder_test::png_bytes(photo);
    const QByteArray header = png.left(8 + 12 + 13);
    // 6,952 bytes whose text chunk claims 2 GB.
    QByteArray claiming = header + png_number(0x7ffffff0u) + "tEXt" + "Comment";
    claiming += QByteArray(6952 - claiming.size(), 'x');
    // A header of 100 MP whose compressed pixels claim 1.6 GB, and hold them.
    const qint64 claimed_pixels = qint64(1600) * mebibyte;
    const QByteArray hundred_mp =
        test_support::png_signature() +
        png_chunk("IHDR", png_number(10000) + png_number(10000) + QByteArray("\x08\x02\x00\x00\x00", 5)) +
        png_number(uint32_t(claimed_pixels)) + "IDAT";
    // 17 MiB of text after the pixels, before IEND.
    const QByteArray large_text =
        png.chopped(12) + png_chunk("tEXt", "Comment\0" + QByteArray(17 * mebibyte, 't')) + png.right(12);
    const qint64 tail = qint64(1536) * mebibyte;
    const QByteArray bmp = decoder_test::qt_encoded(photo, "BMP");
    const QByteArray tiff = decoder_test::freeimage_written(photo, FIF_TIFF);
    const QByteArray webp = decoder_test::freeimage_written(photo, FIF_WEBP);
    ASSERT_FALSE(tiff.isEmpty());
    ASSERT_FALSE(webp.isEmpty()) << "FreeImage writes no WebP here";
    // Every other format the decoder reads, written here.
    struct written
    {
        const char* what;
        QByteArray bytes;
    };
    const std::vector<written> formats = {
        {"an icon of a PNG", icon_of(png, true, 64, 48)},
        {"an icon of a bitmap", icon_of(bmp, false, 64, 48)},
        {"an X bitmap", xbm_of(photo)},
        {"an X pixmap", decoder_test::freeimage_written(photo, FIF_XPM)},
        {"a JPEG 2000 codestream", decoder_test::freeimage_written(photo, FIF_J2K)},
        {"a JP2", decoder_test::freeimage_written(photo, FIF_JP2)},
        {"a Radiance picture", decoder_test::freeimage_written(photo, FIF_HDR)},
        {"a PFM", decoder_test::freeimage_written(photo, FIF_PFM)},
        {"an OpenEXR", decoder_test::freeimage_written(photo, FIF_EXR)},
        {"a GIF", decoder_test::freeimage_written(photo, FIF_GIF)},
        {"a TGA", decoder_test::freeimage_written(photo, FIF_TARGA)},
        {"a PSD", decoder_test::freeimage_written(photo, FIF_PSD)},
        {"a JNG", decoder_test::freeimage_written(photo, FIF_JNG)},
        {"a plain-text PPM", plain_ppm_of(photo)},
        {"a raw PPM", decoder_test::freeimage_written(photo, FIF_PPMRAW)},
    };
    std::vector<claiming_file> files = {
        {"a 6,952-byte PNG whose text claims 2 GB", claiming, claiming.size(), false,
         QStringLiteral("Its tEXt chunk at byte 33 claims 2147483632 bytes, more than the 6907 bytes the file holds "
                        "after it.")},
        {"a PNG header of 100 MP over 1.6 GB", hundred_mp, hundred_mp.size() + claimed_pixels + 4, false,
         QStringLiteral("Its compressed pixels pass 338571076 bytes, more than its 10000 x 10000 pixels can need.")},
        {"a BMP followed by 1.5 GB", bmp, bmp.size() + tail, true, {}},
        {"a TIFF followed by 1.5 GB", tiff, tiff.size() + tail, true, {}},
        {"a WebP followed by 1.5 GB", webp, webp.size() + tail, true, {}},
        {"a 64 x 48 PNG with 17 MiB of text after its pixels", large_text, large_text.size(), true, {}},
    };
    for (const written& format : formats)
    {
        ASSERT_FALSE(format.bytes.isEmpty()) << format.what;
        files.push_back({format.what, format.bytes, format.bytes.size() + tail, true, {}});
    }
    // A Commodore 64 picture and a Photo CD's base picture, of fixed sizes.
    const QByteArray koala = QByteArray("\x00\x60", 2) + QByteArray(10001, '\x11');
    const QByteArray photo_cd(0x30000 + 768 * 512 * 3 / 2, '\x40');
    files.push_back({"a Koala picture followed by 1.5 GB", koala, koala.size() + tail, true, {},
                     QStringLiteral("picture.koa"), QSize(320, 200)});
    files.push_back({"a Photo CD picture followed by 1.5 GB", photo_cd, photo_cd.size() + tail, true, {},
                     QStringLiteral("picture.pcd"), QSize(768, 512)});
    const QByteArray iff = iff_picture();
    files.push_back({"an IFF picture followed by 1.5 GB", iff, iff.size() + tail, true, {}});
    QTemporaryDir folder;
    for (const claiming_file& file : files)
    {
        SCOPED_TRACE(file.what);
        const QString path = decoder_test::write_file(folder, file.name, file.bytes);
        ASSERT_FALSE(path.isEmpty());
        ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), file.size), 0);
        const child_decode decoded = decode_in_child(path);
        ASSERT_GE(decoded.peak_growth_kb, 0) << "the child gave no report";
        EXPECT_EQ(decoded.valid, file.opens) << decoded.failure.toStdString();
        if (file.opens)
        {
            EXPECT_EQ(decoded.width, file.picture_size.width());
            EXPECT_EQ(decoded.height, file.picture_size.height());
        }
        else
        {
            EXPECT_EQ(decoded.failure.toStdString(),
                      QStringLiteral("Can't load %1. %2").arg(path, file.failure).toStdString());
        }
        // The libraries' own start and a read of at most 16 MiB past a
        // picture's header: never what the file claims.
        EXPECT_LT(decoded.peak_growth_kb * 1024,
                  64 * mebibyte + qint64(test_support::sanitizer_shadow_bytes(uint64_t(64 * mebibyte))));
    }
}
// A TIFF is judged by its first page's directory before any more of it is
// held: a page the decoder cannot read, or a picture the limits refuse,
// costs its directory; a sound page, classic or BigTIFF, costs its strips.
TEST(DecoderPeakMemory, ATiffCostsWhatItsFirstPageNeeds)
{
    using test_support::tiff_bytes;
    using test_support::tiff_entry;
    using test_support::tiff_strip_page;
    using test_support::tiff_with;
    const qint64 tail = qint64(1536) * mebibyte;
    const QByteArray rgb(800 * 600 * 3, '\x40');
    const QByteArray grey(1200, '\x80');
    const tiff_entry claiming_strip = test_support::tiff_long(279, uint32_t(tail));
    const tiff_entry deflate = test_support::tiff_short(259, 8);
    const tiff_entry two_widths{256, 3, 2, test_support::tiff_number(40, 2) + test_support::tiff_number(7, 2), 0};
    const auto claiming_page = [&](uint32_t width, uint32_t height) {
        return tiff_with(tiff_strip_page(width, height, 1, 8, 1200), 279, &claiming_strip);
    };
    const QByteArray no_width = tiff_bytes(tiff_with(claiming_page(40, 30), 256, nullptr), grey);
    const QByteArray two = tiff_bytes(tiff_with(claiming_page(40, 30), 256, &two_widths), grey);
    const QByteArray huge = tiff_bytes(tiff_with(claiming_page(65535, 65535), 259, &deflate), grey);
    const QByteArray large = tiff_bytes(tiff_with(claiming_page(30000, 30000), 259, &deflate), grey);
    const QByteArray bigtiff = tiff_bytes(tiff_strip_page(800, 600, 3, 16, uint64_t(rgb.size()), true), rgb, true);
    const QByteArray claiming_rows =
        tiff_bytes(tiff_with(tiff_strip_page(800, 600, 3, 8, uint64_t(rgb.size())), 279, &claiming_strip), rgb);
    const tiff_entry claiming_text{270, 2, uint64_t(tail) - 4096, {}, 8};
    const QByteArray long_text =
        tiff_bytes(tiff_with(tiff_strip_page(800, 600, 3, 8, uint64_t(rgb.size())), 270, &claiming_text), rgb);
    // 4,194,240 one-row strips of a 1 x 64 page of 65535 samples: 33.5 MB of
    // strip lists for 64 pixels.
    const QByteArray many_strips = tiff_bytes(test_support::tiff_one_row_strips_page(1, 64, 65535, 1 << 20),
                                              QByteArray(64, '\x80'));
    const QByteArray many_big_strips =
        tiff_bytes(test_support::tiff_one_row_strips_page(1, 64, 65535, 1 << 20, true), QByteArray(64, '\x80'), true);
    struct tiff_file
    {
        const char* what;
        QByteArray bytes;
        int width;        // as it opens; 0: refused
        int height;
        QString failure;  // the start of what a refusal says, after the file's name
    };
    const std::vector<tiff_file> files = {
        {"a page without ImageWidth over 1.5 GB", no_width, 0, 0,
         QStringLiteral("Its first page has no ImageWidth entry.")},
        {"an ImageWidth of two values over 1.5 GB", two, 0, 0,
         QStringLiteral("Its first page's ImageWidth entry holds 2 values, not one.")},
        {"65535 x 65535 over 1.5 GB", huge, 0, 0, zev::pixel_count_refusal(65535, 65535)},
        {"30000 x 30000 over 1.5 GB", large, 0, 0, QStringLiteral("Its picture of 30000 x 30000 pixels needs about ")},
        {"a BigTIFF of 800 x 600 followed by 1.5 GB", bigtiff, 800, 600, {}},
        {"800 x 600 whose strip claims the 1.5 GB after it", claiming_rows, 800, 600, {}},
        {"800 x 600 with a text of 1.5 GB", long_text, 800, 600, {}},
        {"a 1 x 64 page of 4,194,240 strips", many_strips, 0, 0, QStringLiteral("Its first page's data reach byte ")},
        {"a BigTIFF 1 x 64 page of 4,194,240 strips", many_big_strips, 0, 0,
         QStringLiteral("Its first page's data reach byte ")},
    };
    // The memory a 30000 x 30000 picture's work cannot have, on any machine.
    const test_support::available_memory memory(uint64_t(8) << 30);
    QTemporaryDir folder;
    for (const tiff_file& file : files)
    {
        SCOPED_TRACE(file.what);
        const QString path = decoder_test::write_file(folder, QStringLiteral("picture.tif"), file.bytes);
        ASSERT_FALSE(path.isEmpty());
        ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), file.bytes.size() + tail), 0);
        const child_decode decoded = decode_in_child(path);
        ASSERT_GE(decoded.peak_growth_kb, 0) << "the child gave no report";
        EXPECT_EQ(decoded.valid, file.width > 0) << decoded.failure.toStdString();
        EXPECT_EQ(decoded.width, file.width);
        EXPECT_EQ(decoded.height, file.height);
        if (file.width == 0)
        {
            EXPECT_TRUE(decoded.failure.startsWith(QStringLiteral("Can't load %1. %2").arg(path, file.failure)))
                << decoded.failure.toStdString();
        }
        // The libraries' own start and what the picture needs (16 bytes a
        // pixel at most): never what the file claims.
        const qint64 needed = qint64(16) * file.width * file.height;
        const qint64 bound = 64 * mebibyte + needed;
        EXPECT_LT(decoded.peak_growth_kb * 1024, bound + qint64(test_support::sanitizer_shadow_bytes(uint64_t(bound))));
    }
}

// Sound pages of every layout an encoder writes, each followed by 1.5 GB:
// each opens at its size and costs what its picture needs, not the file.
TEST(DecoderPeakMemory, SoundTiffLayoutsOpenAtTheirSize)
{
    using image_test::tiff_layout;
    const qint64 tail = qint64(1536) * mebibyte;
    const std::vector<tiff_layout> layouts = {
        {"strips"},
        {"tiles", 3, 8, 1, 2, 1, false, 16},
        {"planar", 3, 8, 1, 2, 1, true},
        {"planar tiles", 3, 8, 1, 2, 1, true, 16},
        {"LZW", 3, 8, 1, 2, 5},
        {"deflate", 3, 8, 1, 2, 8},
        {"PackBits", 3, 8, 1, 2, 32773},
        {"JPEG of YCbCr", 3, 8, 1, 6, 7},
        {"uncompressed YCbCr 4:2:0", 3, 8, 1, 6, 1},
        {"big-endian", 3, 8, 1, 2, 1, false, 0, false, "wb"},
        {"BigTIFF", 3, 8, 1, 2, 1, false, 0, false, "w8"},
        {"BigTIFF tiles, deflate", 3, 8, 1, 2, 8, false, 16, false, "w8"},
        {"three pages", 3, 8, 1, 2, 1, false, 0, false, "w", 3},
        {"a sub-page", 3, 8, 1, 2, 1, false, 0, false, "w", 1, true},
        {"1-bit grey", 1, 1, 1, 1},
        {"4-bit grey", 1, 4, 1, 1},
        {"16-bit RGB", 3, 16, 1, 2},
        {"32-bit floating-point RGB", 3, 32, 3, 2},
        {"32-bit floating-point RGBA", 4, 32, 3, 2, 1, false, 0, true},
        {"CMYK", 4, 8, 1, 5},
        {"RGBA", 4, 8, 1, 2, 1, false, 0, true},
    };
    QTemporaryDir folder;
    struct sound_file
    {
        std::string what;
        QByteArray bytes;
        int width;
        int height;
        bool opens = true;  // planar tiles: the image library decodes none, but costs no more for them
    };
    std::vector<sound_file> files;
    for (const tiff_layout& layout : layouts)
    {
        const QString path = folder.filePath(QStringLiteral("written.tif"));
        ASSERT_TRUE(image_test::write_tiff_layout(path, layout)) << layout.what;
        QFile written(path);
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        files.push_back({layout.what, written.readAll(), int(layout.width), int(layout.height),
                         !(layout.planar && layout.tile != 0)});
    }
    QImage photo(64, 48, QImage::Format_RGB32);
    photo.fill(QColor(40, 120, 200));
    const QByteArray jpeg = decoder_test::freeimage_written(photo, FIF_JPEG);
    ASSERT_FALSE(jpeg.isEmpty());
    files.push_back({"an old-style JPEG page without StripOffsets",
                     test_support::tiff_bytes(test_support::tiff_old_jpeg_page(64, 48, 8, uint64_t(jpeg.size())), jpeg),
                     64, 48});
    files.push_back({"an Exif directory with its values",
                     test_support::tiff_bytes_with_exif(test_support::tiff_strip_page(40, 30, 1, 8, 1200),
                                                        QByteArray(1200, '\x80')),
                     40, 30});
    for (const sound_file& file : files)
    {
        SCOPED_TRACE(file.what);
        const QString path = decoder_test::write_file(folder, QStringLiteral("picture.tif"), file.bytes);
        ASSERT_FALSE(path.isEmpty());
        ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), file.bytes.size() + tail), 0);
        const child_decode decoded = decode_in_child(path);
        ASSERT_GE(decoded.peak_growth_kb, 0) << "the child gave no report";
        EXPECT_EQ(decoded.valid, file.opens) << decoded.failure.toStdString();
        EXPECT_EQ(decoded.width, file.opens ? file.width : 0);
        EXPECT_EQ(decoded.height, file.opens ? file.height : 0);
        if (!file.opens)
        {
            EXPECT_TRUE(decoded.failure.endsWith(QStringLiteral(". It is not an image file that can be decoded.")))
                << decoded.failure.toStdString();
        }
        const qint64 bound = 64 * mebibyte + qint64(16) * file.width * file.height;
        EXPECT_LT(decoded.peak_growth_kb * 1024, bound + qint64(test_support::sanitizer_shadow_bytes(uint64_t(bound))));
    }
}
}  // namespace
