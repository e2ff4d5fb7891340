// A PNG or JPEG followed by more bytes (a camera's trailer, junk) is read up
// to its own end and no further, into memory of its own size, and keeps the
// fingerprint of its whole file; other formats, and pictures whose end
// cannot be found, are read as far as their header's picture can need at
// their format's own depth.
#include <unistd.h>

#include <cstdint>

#include <FreeImage.h>
#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "tests/image/decoder_fixture.h"
#include "tests/support/png_chunks.h"
#include "tests/support/process_memory.h"
#include "tests/support/sanitizer_time.h"
#include "toolkit/core/picture_identity.h"
#include "toolkit/image/decoder_client.h"
#include "toolkit/image/image_freeimage.h"
#include "toolkit/image/picture_file.h"
#include "toolkit/image/picture_header.h"

namespace
{
using namespace decoder_test;

QByteArray encoded(const QImage& picture, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, format);
    return bytes;
}

// A progressive JPEG, of several scans, as FreeImage writes it.
QByteArray progressive_jpeg(int width, int height)
{
    zev::image_freeimage::initialise_libraries();
    FIBITMAP* bitmap = FreeImage_Allocate(width, height, 24);
    for (int y = 0; y < height; ++y)
    {
        BYTE* row = FreeImage_GetScanLine(bitmap, y);
        for (int x = 0; x < width * 3; ++x)
            row[x] = BYTE(x * 7 + y * 3);
    }
    FIMEMORY* memory = FreeImage_OpenMemory();
    FreeImage_SaveToMemory(FIF_JPEG, bitmap, memory, JPEG_PROGRESSIVE | 90);
    BYTE* data = nullptr;
    DWORD size = 0;
    FreeImage_AcquireMemory(memory, &data, &size);
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    FreeImage_CloseMemory(memory);
    FreeImage_Unload(bitmap);
    return bytes;
}

// The PNG with text chunks after its header.
QByteArray png_with_text(const QByteArray& png, int chunks)
{
    QByteArray piled = png.left(8 + 8 + 13 + 4);
    for (int i = 0; i < chunks; ++i)
        piled += test_support::png_chunk("tEXt", "Comment\0" + QByteArray(100000, char('a' + i % 26)));
    return piled + png.mid(8 + 8 + 13 + 4);
}

struct tail_case
{
    const char* what;
    QByteArray picture;
    QByteArray tail;
    bool read_whole;  // the tail is read too
};

TEST(PictureTail, APictureIsReadToItsOwnEndAndKeepsTheFingerprintOfItsFile)
{
    const QImage photo = test_picture(120, 80);
    const QByteArray png = encoded(photo, "PNG");
    const QByteArray jpeg = encoded(photo, "JPG");
    // Junk that looks like pictures' markers and chunks.
    const QByteArray junk = QByteArray("\xff\xd9\xff\xd8IEND\0\0\0\0", 12).repeated(5000) + QByteArray(300000, '\xff');
    // Bytes that end no picture.
    const QByteArray plain(300000, 'x');
    const std::vector<tail_case> cases = {
        {"a PNG followed by junk", png, junk, false},
        {"a PNG of many text chunks followed by junk", png_with_text(png, 40), junk, false},
        {"a JPEG followed by junk", jpeg, junk, false},
        {"a JPEG followed by another JPEG", jpeg, jpeg, false},
        {"a progressive JPEG followed by junk", progressive_jpeg(300, 200), junk, false},
        {"a PNG alone", png, QByteArray(), false},
        {"a JPEG cut before its end", jpeg.left(jpeg.size() - 2), plain, true},
        {"a BMP followed by junk", encoded(photo, "BMP"), junk, true},
    };
    QTemporaryDir folder;
    for (const tail_case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const QByteArray whole = c.picture + c.tail;
        const QString path = write_file(folder, QStringLiteral("picture"), whole);
        QByteArray bytes;
        zev::load_refusal refusal;
        zev::picture_identity read;
        ASSERT_TRUE(zev::read_picture_file(path, bytes, refusal, &read)) << refusal.sentence.toStdString();
        EXPECT_EQ(bytes.size(), c.read_whole ? whole.size() : c.picture.size());
        EXPECT_TRUE(bytes == (c.read_whole ? whole : c.picture));
        EXPECT_EQ(read.fingerprint, zev::fingerprint_of_bytes(whole));
    }
}

// A PNG whose chunks break before its end is refused, saying where: its
// decoder would refuse it anyway, after holding what the junk claims.
TEST(PictureTail, APngWhoseChunksBreakBeforeItsEndIsRefusedSayingWhere)
{
    const QByteArray png = encoded(test_picture(120, 80), "PNG");
    const QByteArray cut = png.left(png.size() - 12);
    QTemporaryDir folder;
    const QString path = write_file(folder, QStringLiteral("picture"), cut + QByteArray(300000, 'x'));
    QByteArray bytes;
    zev::load_refusal refusal;
    EXPECT_FALSE(zev::read_picture_file(path, bytes, refusal));
    EXPECT_EQ(refusal.kind, zev::load_error::undecodable);
    EXPECT_EQ(refusal.sentence.toStdString(),
              QStringLiteral("Its xxxx chunk at byte %1 claims 2021161080 bytes, more than the 299988 bytes the file "
                             "holds after it.")
                  .arg(cut.size())
                  .toStdString());
    EXPECT_TRUE(bytes.isEmpty());
}

TEST(PictureTail, ASmallPictureBeforeAHugeTailCostsOnlyItsOwnMemoryAndLoads)
{
    QTemporaryDir folder;
    const QByteArray png = png_bytes(test_picture(800, 600));
    const QString path = write_file(folder, QStringLiteral("tailed.png"), png);
    // A gibibyte of zeros after it, which takes no disk.
    const qint64 size = qint64(1) << 30;
    ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), size), 0);
    ASSERT_LE(uint64_t(size), zev::max_picture_file_bytes(zev::max_picture_pixels.load()));

    const test_support::resident_peak memory;
    QByteArray bytes;
    zev::load_refusal refusal;
    ASSERT_TRUE(zev::read_picture_file(path, bytes, refusal)) << refusal.sentence.toStdString();
    EXPECT_EQ(bytes.size(), png.size());
    // The buffer is reserved at the file's size and only the picture's
    // pages are taken.
    EXPECT_LT(uint64_t(memory.growth_kb()) * 1024, (uint64_t(64) << 20) + test_support::sanitizer_shadow_bytes(size));
    bytes.clear();

    zev::image_freeimage image;
    ASSERT_TRUE(zev::decoder::load_photo(image, path, nullptr, {}));
    ASSERT_TRUE(image.is_valid());
    EXPECT_EQ(image.width(), 800);
    EXPECT_EQ(image.height(), 600);
}
}  // namespace

// A small picture whose end is never found in a file of 1.5 GB (a PNG on a
// share still growing, junk after it that walks as chunks or as a JPEG's
// scan): the read stops at what the header's pixels can need, into memory
// of that size, never the file's, and the file keeps its fingerprint.
TEST(PictureTail, APictureWhoseEndIsNotFoundIsReadOnlyAsFarAsItsHeaderCanNeed)
{
    const QImage photo = test_picture(800, 600);
    struct endless_case
    {
        const char* what;
        QByteArray picture;
        bool decodes;
        QString refusal;  // a PNG is refused at the zeros where its next chunk should be
    };
    const QByteArray png = png_bytes(photo);
    const QByteArray jpeg = encoded(photo, "JPG");
    const std::vector<endless_case> cases = {
        {"a PNG without its IEND chunk", png.left(png.size() - 12), false,
         QStringLiteral("Its bytes at %1 are no PNG chunk.").arg(png.size() - 12)},
        {"a JPEG without its EOI marker", jpeg.left(jpeg.size() - 2), true, {}},
    };
    const uint64_t needed = zev::max_picture_file_bytes(800 * 600);
    QTemporaryDir folder;
    for (const endless_case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const QString path = write_file(folder, QStringLiteral("endless"), c.picture);
        // Zeros after it, which take no disk.
        const qint64 size = qint64(1536) << 20;
        ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), size), 0);
        ASSERT_LE(uint64_t(size), zev::max_picture_file_bytes(zev::max_picture_pixels.load()));
        ASSERT_LT(needed, uint64_t(size));

        const test_support::resident_peak memory;
        QByteArray bytes;
        zev::load_refusal refusal;
        zev::picture_identity read;
        if (!c.refusal.isEmpty())
        {
            EXPECT_FALSE(zev::read_picture_file(path, bytes, refusal, &read));
            EXPECT_EQ(refusal.sentence.toStdString(), c.refusal.toStdString());
            EXPECT_LT(uint64_t(memory.growth_kb()) * 1024, uint64_t(32) << 20);
            continue;
        }
        ASSERT_TRUE(zev::read_picture_file(path, bytes, refusal, &read)) << refusal.sentence.toStdString();
        EXPECT_EQ(uint64_t(bytes.size()), needed);
        EXPECT_TRUE(bytes.startsWith(c.picture));
        EXPECT_LT(uint64_t(memory.growth_kb()) * 1024,
                  needed + (uint64_t(32) << 20) + test_support::sanitizer_shadow_bytes(qint64(needed)));
        EXPECT_FALSE(read.fingerprint.isEmpty());
        bytes.clear();

        zev::image_freeimage image;
        zev::decoder::load_photo(image, path, nullptr, {});
        EXPECT_EQ(image.width(), c.decodes ? 800 : 0);
        EXPECT_EQ(image.height(), c.decodes ? 600 : 0);
    }
}

namespace
{
QByteArray freeimage_encoded(const QImage& picture, FREE_IMAGE_FORMAT format, int flags)
{
    return decoder_test::freeimage_written(picture, format, flags);
}

// A PNG with many text chunks after its pixels, 8 MB in all.
QByteArray png_with_texts(const QImage& picture)
{
    const QByteArray png = png_bytes(picture);
    QByteArray texts;
    for (int n = 0; n < 200; ++n)
        texts += test_support::png_chunk("tEXt", "Comment" + QByteArray(1, '\0') + QByteArray(40000, char('a' + n % 26)));
    return png.left(png.size() - 12) + texts + png.right(12);
}

// A JPEG with metadata segments of 64 KB after its start, as many as given,
// before its frame header.
QByteArray jpeg_with_metadata(const QByteArray& jpeg, int segment_count)
{
    QByteArray segments;
    for (int n = 0; n < segment_count; ++n)
        segments += QByteArray("\xFF\xE2\xFF\xFF", 4) + QByteArray(65533, char(n));
    return jpeg.left(2) + segments + jpeg.mid(2);
}

// Every format a photo comes in still loads through the decoder as a whole
// picture: the reads bounded by a PNG's or JPEG's header leave the others
// read whole, a TIFF's strips and tiles wherever they lie.
TEST(PictureTail, EveryFormatStillLoadsWhole)
{
    const QImage photo = test_picture(300, 200);
    QTemporaryDir folder;
    const QString tiff = write_file(folder, QStringLiteral("a.tif"), freeimage_encoded(photo, FIF_TIFF, 0));
    // Strips of 16 rows, and tiles, written by libtiff's own tool.
    const QString strips = folder.filePath(QStringLiteral("strips.tif"));
    const QString tiles = folder.filePath(QStringLiteral("tiles.tif"));
    const int copied =
        QProcess::execute(QStringLiteral("tiffcp"), {QStringLiteral("-s"), QStringLiteral("-r"), QStringLiteral("16"),
                                                     tiff, strips}) |
        QProcess::execute(QStringLiteral("tiffcp"), {QStringLiteral("-t"), QStringLiteral("-w"), QStringLiteral("64"),
                                                     QStringLiteral("-l"), QStringLiteral("64"), tiff, tiles});
    struct format_case
    {
        const char* what;
        QString path;
    };
    std::vector<format_case> cases = {
        {"PNG", write_file(folder, QStringLiteral("a.png"), encoded(photo, "PNG"))},
        {"JPEG", write_file(folder, QStringLiteral("a.jpg"), encoded(photo, "JPG"))},
        {"progressive JPEG", write_file(folder, QStringLiteral("p.jpg"), progressive_jpeg(300, 200))},
        {"BMP", write_file(folder, QStringLiteral("a.bmp"), encoded(photo, "BMP"))},
        {"X pixmap", write_file(folder, QStringLiteral("a.xpm"), freeimage_encoded(photo, FIF_XPM, 0))},
        {"X bitmap", write_file(folder, QStringLiteral("a.xbm"), encoded(photo, "XBM"))},
        {"JPEG 2000 codestream", write_file(folder, QStringLiteral("a.j2k"), freeimage_encoded(photo, FIF_J2K, 0))},
        {"JP2", write_file(folder, QStringLiteral("a.jp2"), freeimage_encoded(photo, FIF_JP2, 0))},
        {"Radiance", write_file(folder, QStringLiteral("a.hdr"), freeimage_encoded(photo, FIF_HDR, 0))},
        {"PFM", write_file(folder, QStringLiteral("a.pfm"), freeimage_encoded(photo, FIF_PFM, 0))},
        {"OpenEXR", write_file(folder, QStringLiteral("a.exr"), freeimage_encoded(photo, FIF_EXR, 0))},
        {"GIF", write_file(folder, QStringLiteral("a.gif"), freeimage_encoded(photo, FIF_GIF, 0))},
        {"TGA", write_file(folder, QStringLiteral("a.tga"), freeimage_encoded(photo, FIF_TARGA, 0))},
        {"run-length TGA", write_file(folder, QStringLiteral("rle.tga"),
                                      freeimage_encoded(photo, FIF_TARGA, TARGA_SAVE_RLE))},
        {"PSD", write_file(folder, QStringLiteral("a.psd"), freeimage_encoded(photo, FIF_PSD, 0))},
        {"plain-text PPM", write_file(folder, QStringLiteral("a.ppm"), freeimage_encoded(photo, FIF_PPM, PNM_SAVE_ASCII))},
        {"JNG", write_file(folder, QStringLiteral("a.jng"), freeimage_encoded(photo, FIF_JNG, 0))},
        {"WebP", write_file(folder, QStringLiteral("a.webp"), freeimage_encoded(photo, FIF_WEBP, WEBP_LOSSLESS))},
        {"TIFF", tiff},
        {"16-bit PNG", write_file(folder, QStringLiteral("16.png"),
                                  encoded(photo.convertToFormat(QImage::Format_RGBA64), "PNG"))},
        {"palette PNG", write_file(folder, QStringLiteral("palette.png"),
                                   encoded(photo.convertToFormat(QImage::Format_Indexed8), "PNG"))},
        {"PNG with 8 MB of texts after its pixels", write_file(folder, QStringLiteral("texts.png"), png_with_texts(photo))},
        // Just under 16 MB, the room a header is looked for in; and past it.
        {"JPEG whose metadata fills the room before its frame header",
         write_file(folder, QStringLiteral("metadata.jpg"), jpeg_with_metadata(encoded(photo, "JPG"), 255))},
        {"JPEG whose metadata goes past the room before its frame header",
         write_file(folder, QStringLiteral("more-metadata.jpg"), jpeg_with_metadata(encoded(photo, "JPG"), 272))},
    };
    if (copied == 0)
    {
        cases.push_back({"TIFF of 16-row strips", strips});
        cases.push_back({"TIFF of tiles", tiles});
    }
    else
        ADD_FAILURE() << "tiffcp could not write strips and tiles (" << copied << ")";
    for (const format_case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_GT(QFileInfo(c.path).size(), 0);
        // Read whole: none of these has bytes after its picture.
        QByteArray bytes;
        zev::load_refusal refusal;
        ASSERT_TRUE(zev::read_picture_file(c.path, bytes, refusal)) << refusal.sentence.toStdString();
        EXPECT_EQ(bytes.size(), QFileInfo(c.path).size());
        zev::image_freeimage image;
        ASSERT_TRUE(zev::decoder::load_photo(image, c.path, nullptr, {}));
        EXPECT_EQ(image.width(), 300);
        EXPECT_EQ(image.height(), 200);
    }
}
QByteArray le_bytes(uint32_t value, int bytes)
{
    QByteArray out;
    for (int i = 0; i < bytes; ++i)
        out += char((value >> (8 * i)) & 0xFF);
    return out;
}

// The 54-byte header of a BMP of plain 24-bit rows.
QByteArray bmp_header(uint32_t width, uint32_t height)
{
    return "BM" + le_bytes(0, 4) + le_bytes(0, 4) + le_bytes(54, 4) + le_bytes(40, 4) +
           le_bytes(width, 4) + le_bytes(height, 4) + le_bytes(1, 2) + le_bytes(24, 2) +
           QByteArray(24, '\0');
}

// A header bounds the read at its format's own depth: a BMP of 12500 x 8000
// pixels at 24 bits followed by junk is read to its rows and the room for
// metadata, not to 16 bytes a pixel; one that claims more pixels than a
// picture may have is read no further than its header; a format whose header
// gives no size is refused past the largest picture allowed at its depth.
TEST(PictureTail, AHeaderBoundsTheReadAtItsFormatsOwnDepth)
{
    const uint64_t rows = uint64_t(12500) * 3 * 8000;  // 37500 bytes a row: no padding
    const qint64 tail = qint64(1536) << 20;
    const QImage photo = test_picture(2000, 1500);
    const uint64_t pixels = 2000 * 1500;
    const QByteArray gif = freeimage_encoded(photo, FIF_GIF, 0);
    const QByteArray tga = freeimage_encoded(photo, FIF_TARGA, 0);
    const QByteArray psd = freeimage_encoded(photo, FIF_PSD, 0);
    const QByteArray ppm = freeimage_encoded(photo, FIF_PPMRAW, 0);
    const QByteArray plain_ppm = freeimage_encoded(photo, FIF_PPM, PNM_SAVE_ASCII);
    struct bound_case
    {
        const char* what;
        QByteArray start;
        qint64 size;
        uint64_t allowed_pixels;
        uint64_t least;   // bytes read at least ...
        uint64_t most;    // ... and at most
        QString refusal;  // when refused
    };
    const std::vector<bound_case> cases = {
        {"a BMP of 12500 x 8000 pixels at 24 bits followed by 1.5 GB", bmp_header(12500, 8000),
         qint64(54 + rows) + tail, zev::default_max_picture_pixels, 54 + rows,
         54 + rows + zev::picture_metadata_room + 4096, {}},
        {"a BMP claiming 100000 x 100000 pixels followed by 1.5 GB", bmp_header(100000, 100000), 54 + tail,
         zev::default_max_picture_pixels, 54, uint64_t(4) << 20, {}},
        // Photos of 2000 x 1500 pixels at their formats' own depths: a GIF
        // at the widest depth (the frames of an animation follow its
        // first), the rows of a TGA or raw PPM,
        // a PSD's rows run-length coded (a count byte for every 128 and each
        // row's count), a value of three digits, a space and a line break's
        // share a sample in a plain PPM.
        {"a GIF followed by 1.5 GB", gif, gif.size() + tail, zev::default_max_picture_pixels, uint64_t(gif.size()),
         16 * pixels + zev::picture_metadata_room + 4096, {}},
        {"a TGA followed by 1.5 GB", tga, tga.size() + tail, zev::default_max_picture_pixels, uint64_t(tga.size()),
         3 * pixels + zev::picture_metadata_room + 4096, {}},
        {"a PSD followed by 1.5 GB", psd, psd.size() + tail, zev::default_max_picture_pixels, uint64_t(psd.size()),
         3 * pixels * 129 / 128 + 1500 * 3 * 4 + zev::picture_metadata_room + 4096, {}},
        {"a raw PPM followed by 1.5 GB", ppm, ppm.size() + tail, zev::default_max_picture_pixels,
         uint64_t(ppm.size()), 3 * pixels + zev::picture_metadata_room + 4096, {}},
        {"a plain-text PPM followed by 1.5 GB", plain_ppm, plain_ppm.size() + tail, zev::default_max_picture_pixels,
         uint64_t(plain_ppm.size()), 15 * pixels + zev::picture_metadata_room + 4096, {}},
        {"an X bitmap without its height in 100 MB", "#define photo_width 64\nstatic char photo_bits[] = {\n",
         qint64(100) << 20, 10000000, 0, 0,
         QStringLiteral("It holds more bytes than a picture of the allowed size can have (%1 bytes).")
             .arg(2 * 10000000 + zev::picture_metadata_room)},
    };
    QTemporaryDir folder;
    for (const bound_case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const QString path = write_file(folder, QStringLiteral("bounded"), c.start);
        ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), c.size), 0);
        const picture_pixels allowed(c.allowed_pixels);
        QByteArray bytes;
        zev::load_refusal refusal;
        const bool read = zev::read_picture_file(path, bytes, refusal);
        if (!c.refusal.isEmpty())
        {
            EXPECT_FALSE(read);
            EXPECT_EQ(refusal.kind, zev::load_error::too_large);
            EXPECT_EQ(refusal.sentence.toStdString(), c.refusal.toStdString());
            continue;
        }
        ASSERT_TRUE(read) << refusal.sentence.toStdString();
        EXPECT_GE(uint64_t(bytes.size()), c.least);
        EXPECT_LE(uint64_t(bytes.size()), c.most);
        EXPECT_TRUE(bytes.startsWith(c.start));
    }
}

// The bounds leave a sound picture whole: large noisy pictures, whose
// formats cannot make them smaller, are read to their last byte (their data
// far past the room metadata may take).
TEST(PictureTail, ALargeNoisyPictureOfEveryFormatIsReadWhole)
{
    QImage noise(3000, 2000, QImage::Format_RGB32);
    uint32_t state = 12345;
    for (int y = 0; y < noise.height(); ++y)
    {
        auto* row = reinterpret_cast<QRgb*>(noise.scanLine(y));
        for (int x = 0; x < noise.width(); ++x)
        {
            state = state * 1664525u + 1013904223u;
            row[x] = 0xFF000000u | (state >> 8);
        }
    }
    struct large_case
    {
        const char* what;
        QByteArray bytes;
    };
    const std::vector<large_case> cases = {
        {"BMP", encoded(noise, "BMP")},
        {"TGA", freeimage_encoded(noise, FIF_TARGA, 0)},
        {"run-length TGA", freeimage_encoded(noise, FIF_TARGA, TARGA_SAVE_RLE)},
        {"PSD", freeimage_encoded(noise, FIF_PSD, 0)},
        {"raw PPM", freeimage_encoded(noise, FIF_PPMRAW, 0)},
        {"plain-text PPM", freeimage_encoded(noise, FIF_PPM, PNM_SAVE_ASCII)},
        {"Radiance", freeimage_encoded(noise, FIF_HDR, 0)},
        {"PFM", freeimage_encoded(noise, FIF_PFM, 0)},
        {"OpenEXR", freeimage_encoded(noise, FIF_EXR, EXR_FLOAT)},
        {"lossless JPEG 2000 codestream", freeimage_encoded(noise, FIF_J2K, 1)},
        {"lossless JP2", freeimage_encoded(noise, FIF_JP2, 1)},
        // Written by hand as other programs write them: a comment before the
        // largest value, a name holding the word of 16-bit values, a large
        // document's layers of 20 MB ahead of its merged picture.
        {"plain-text PGM with a comment before its largest value", [] {
             QByteArray text = "P2\n2600 2600\n# written elsewhere\n65535\n";
             text.reserve(text.size() + 2600 * 2600 * 6);
             for (int i = 0; i < 2600 * 2600; ++i)
                 text += i % 16 == 15 ? "65535\n" : "65535 ";
             return text;
         }()},
        {"XBM whose name holds \"short\"", [] {
             QByteArray text = "#define shortcut_width 9000\n#define shortcut_height 9000\n"
                               "static char shortcut_bits[] = {\n";
             text.reserve(text.size() + 1125 * 9000 * 6);
             for (int i = 0; i < 1125 * 9000; ++i)
                 text += i % 12 == 11 ? "0x5a,\n" : "0x5a, ";
             text += "};\n";
             return text;
         }()},
        {"large document with 20 MB of layers", [] {
             const auto number = [](uint64_t value, int bytes) {
                 QByteArray out;
                 for (int i = bytes - 1; i >= 0; --i)
                     out += char((value >> (8 * i)) & 0xFF);
                 return out;
             };
             const uint64_t layers = uint64_t(20) << 20;
             QByteArray file = "8BPS" + number(2, 2) + QByteArray(6, '\0') + number(3, 2) + number(100, 4) +
                               number(100, 4) + number(8, 2) + number(3, 2);
             file += number(0, 4) + number(0, 4) + number(layers, 8) + QByteArray(int(layers), '\0');
             file += number(0, 2) + QByteArray(100 * 100 * 3, '\x40');
             return file;
         }()},
    };
    QTemporaryDir folder;
    for (const large_case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_GT(uint64_t(c.bytes.size()), zev::picture_metadata_room);
        const QString path = write_file(folder, QStringLiteral("noise"), c.bytes);
        QByteArray bytes;
        zev::load_refusal refusal;
        ASSERT_TRUE(zev::read_picture_file(path, bytes, refusal)) << refusal.sentence.toStdString();
        EXPECT_EQ(bytes.size(), c.bytes.size());
    }
}
}  // namespace
