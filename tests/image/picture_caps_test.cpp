// The size bounds that hold before a decoder runs: headers of every format
// are weighed against max_picture_pixels, progressive JPEGs of too many scans
// are refused, and a special file that claims no size is read no further
// than a picture of the allowed size can be long.
#include <cstdint>
#include <iostream>
#include <sstream>
#include <vector>

#include <FreeImage.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "tests/image/decoder_fixture.h"
#include "tools/hostile_pictures/hostile_pictures.h"
#include "toolkit/image/image_freeimage.h"
#include "toolkit/image/image_unified.h"
#include "toolkit/image/picture_file.h"
#include "toolkit/image/picture_header.h"

namespace
{
// Writes the low `count` bytes of value from `at` on, most significant first; higher bits are
// dropped without a word. put_big(bytes, 0, 474, 2) stores 01 DA, since 474 is 0x01DA. The array
// must already reach `at + count`.
void put_big(QByteArray& bytes, int at, uint32_t value, int count)
{
    // The shift falls by 8 with each byte: for a count of 4 it runs 24, 16, 8, 0.
    for (int i = 0; i < count; ++i)
        bytes[at + i] = char(value >> (8 * (count - 1 - i)));
}

// The mirror of put_big, least significant byte first: 40000 is 0x9C40 and is stored as 40 9C. A
// two-byte field holds at most 65535, and a larger number would lose its upper bits.
void put_little(QByteArray& bytes, int at, uint32_t value, int count)
{
    for (int i = 0; i < count; ++i)
        bytes[at + i] = char(value >> (8 * i));
}

// Headers of 200-byte files claiming 40000 x 40000 pixels.
QByteArray claiming(const char* format)
{
    // As a std::string the name is compared by its letters; == on the bare pointers would compare
    // addresses.
    const std::string name = format;
    // The fields a branch does not set stay zero, and a name no branch knows gives 200 zero bytes.
    QByteArray bytes(200, '\0');
    if (name == "dds")
    {
        // Four bytes take the place of four, so the array keeps its length and the offsets below
        // stay right. The replacements in the other branches keep to this too.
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
        // PCX stores the last column and row, not the size. The first ones stay 0, so 39999 - 0 +
        // 1 gives the 40000 the test expects.
        put_little(bytes, 8, 39999, 2);
        put_little(bytes, 10, 39999, 2);
        bytes[65] = 3;
        put_little(bytes, 66, 40000, 2);
    }
    else if (name == "ppm")
    {
        // The comment line stands between the magic and the size, so a reader of the header must
        // skip it to find the numbers. This branch replaces the whole array: 31 bytes of text and
        // 160 of pixels.
        bytes = QByteArray("P6\n# made here\n40000 40000\n255\n") + QByteArray(160, '\x7f');
    }
    else if (name == "psd")
    {
        bytes.replace(0, 4, "8BPS");
        put_big(bytes, 4, 1, 2);
        put_big(bytes, 12, 3, 2);
        // Height comes before width in a PSD. The two are equal here, so only header_of, which
        // takes them apart, shows which is which.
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
        // The lengths follow from the 200 bytes: 192 is what comes after the first 8, and 180
        // below is what comes after the first 20.
        put_little(bytes, 4, 192, 4);
        bytes.replace(8, 8, "WEBPVP8L");
        put_little(bytes, 16, 180, 4);
        bytes[20] = 0x2F;
        // Both sizes share one 28-bit number, width - 1 in the low 14 bits. 16382 is 0x3FFE, so
        // the number is 0x0FFFBFFE and its bytes are FE BF FF 0F.
        put_little(bytes, 21, 16382u | (16382u << 14), 4);
    }
    return bytes;
}

TEST(PictureCaps, HeadersOfEveryFormatAreWeighedAgainstThePixelCap)
{
    // The cap must lie below 16383 x 16383 = 268,402,689 pixels, or the WebP header would pass.
    // The other headers claim 1,600,000,000.
    const decoder_test::picture_pixels cap(100000000);
    for (const char* format : {"dds", "gif", "pcx", "ppm", "psd", "ras", "sgi", "tga", "webp"})
    {
        // Only the bytes are handed over, so the format has to be told from their contents; the
        // tests below use the overload that is given it.
        const QString refusal = zev::picture_refusal(claiming(format));
        const QString expected = std::string(format) == "webp" ? QStringLiteral("Its picture of 16383 x 16383 pixels")
                                                               : QStringLiteral("Its picture of 40000 x 40000 pixels");
        // Only the start of the sentence is compared. An EXPECT lets the loop go on, so one run
        // names every format that fails.
        EXPECT_TRUE(refusal.startsWith(expected)) << format << ": " << refusal.toStdString();
    }
}

// A file of `length` bytes (zeros behind its header) whose header claims
// width x height pixels; its format as FreeImage names it.
struct claimed_file
{
    const char* name;
    // Handed to picture_refusal with the bytes, which then need not be recognised by their
    // contents.
    FREE_IMAGE_FORMAT format;
    // The header alone, without padding: callers append zeros up to the length they want to test.
    QByteArray header;
};

// Builds the smallest header that carries the given size. "tga rle" and "pgm plain" are variants
// within a format, chosen by name here and returned under the plain format. Sizes must be at least
// 1 and, for the formats with two-byte fields, at most 65535. An unknown name falls through to
// FIF_UNKNOWN and an empty header.
claimed_file header_of(const std::string& name, uint32_t width, uint32_t height)
{
    QByteArray bytes;
    if (name == "tga" || name == "tga rle")
    {
        bytes = QByteArray(18, '\0');
        // Type 2 holds plain pixels and type 10 run-length packets, so the same claim needs far
        // fewer bytes with the second.
        bytes[2] = name == "tga" ? 2 : 10;
        put_little(bytes, 12, width, 2);
        put_little(bytes, 14, height, 2);
        bytes[16] = 24;
        return {"tga", FIF_TARGA, bytes};
    }
    if (name == "wbmp")
    {
        bytes = QByteArray(2, '\0');
        // `number` is a copy, so the inner loop may shift it down to nothing without touching
        // width or height.
        for (uint32_t number : {width, height})
        {
            // The last group of seven bits has its top bit clear, which ends the number. It is
            // written even for 0.
            QByteArray digits(1, char(number & 0x7F));
            // The higher groups go in front, each with the top bit set to say that more follows.
            // 8071 is 63 * 128 + 7, which gives BF 07; 100 fits one group and gives 64.
            for (number >>= 7; number > 0; number >>= 7)
                digits.prepend(char(0x80 | (number & 0x7F)));
            bytes += digits;
        }
        return {"wbmp", FIF_WBMP, bytes};
    }
    if (name == "dds")
    {
        bytes = QByteArray(128, '\0');
        bytes.replace(0, 4, "DDS ");
        put_little(bytes, 4, 124, 4);
        put_little(bytes, 12, height, 4);
        put_little(bytes, 16, width, 4);
        put_little(bytes, 76, 32, 4);
        // The four letters after this flag choose the compression. DXT1 stores each block of 4 x 4
        // pixels in 8 bytes, which is the fixed rate the length check relies on.
        put_little(bytes, 80, 4, 4);  // a FourCC follows
        bytes.replace(84, 4, "DXT1");
        return {"dds", FIF_DDS, bytes};
    }
    if (name == "gif")
    {
        bytes = QByteArray(13, '\0');
        bytes.replace(0, 6, "GIF89a");
        put_little(bytes, 6, width, 2);
        put_little(bytes, 8, height, 2);
        return {"gif", FIF_GIF, bytes};
    }
    if (name == "pcx")
    {
        bytes = QByteArray(128, '\0');
        bytes[0] = 10;
        bytes[1] = 5;
        bytes[2] = 1;
        bytes[3] = 8;
        // The last column, not the width: 100 is stored as 99. A width of 0 would wrap round to
        // 65535.
        put_little(bytes, 8, width - 1, 2);
        put_little(bytes, 10, height - 1, 2);
        bytes[65] = 3;
        // The bytes of one row in one plane. With three planes a row of 100 pixels unpacks to 300
        // bytes, the figure used in the table below.
        put_little(bytes, 66, width, 2);
        return {"pcx", FIF_PCX, bytes};
    }
    // For 100 x 100 this text is 3 + 8 + 4 = 15 bytes long, the 15 in the table of the next test.
    // The plain PGM header has the same length.
    if (name == "ppm")
        return {"ppm", FIF_PPMRAW, QStringLiteral("P6\n%1 %2\n255\n").arg(width).arg(height).toLatin1()};
    if (name == "pgm plain")
        return {"pgm", FIF_PGM, QStringLiteral("P2\n%1 %2\n255\n").arg(width).arg(height).toLatin1()};
    if (name == "psd")
    {
        // 26 bytes of header, three empty sections of a four-byte length each, and two bytes of
        // compression left at 0 for raw rows: 40 in all before the pixels.
        bytes = QByteArray(26 + 12 + 2, '\0');
        bytes.replace(0, 4, "8BPS");
        put_big(bytes, 4, 1, 2);
        put_big(bytes, 12, 3, 2);
        put_big(bytes, 14, height, 4);
        put_big(bytes, 18, width, 4);
        put_big(bytes, 22, 8, 2);
        put_big(bytes, 24, 3, 2);
        return {"psd", FIF_PSD, bytes};
    }
    if (name == "ras")
    {
        bytes = QByteArray(32, '\0');
        put_big(bytes, 0, 0x59A66A95, 4);
        put_big(bytes, 4, width, 4);
        put_big(bytes, 8, height, 4);
        put_big(bytes, 12, 24, 4);
        put_big(bytes, 20, 1, 4);
        return {"ras", FIF_RAS, bytes};
    }
    return {"", FIF_UNKNOWN, bytes};
}

// Files too short for the pixels their header claims are refused from the
// header and their size: uncompressed and fixed-rate formats exactly,
// compressed ones by their greatest ratio. The same headers with the bytes
// their pixels need pass.
TEST(PictureCaps, FilesTooShortForThePixelsTheirHeaderClaimsAreRefused)
{
    struct short_case
    {
        const char* format;
        QSize claimed;
        int length;            // of the refused file
        // The test also takes one byte away from this length and expects a refusal, so the figure
        // must be exact and not merely enough.
        int least_length;      // of the shortest file that passes, at 100 x 100
    };
    // The lengths count the header and the fewest bytes 100 x 100 pixels can take. Run-length TGA:
    // 128 pixels to a packet of 4 bytes, so 79 packets. WBMP: 100 bits to a row, so 13 bytes. DDS:
    // 25 x 25 blocks. PCX: 30000 bytes in runs of at most 63, two bytes a run, so 953. Plain PGM:
    // a digit and a space for each pixel, with no space after the last.
    const short_case cases[] = {
        {"tga", {20000, 20000}, 18, 18 + 100 * 100 * 3},
        {"tga rle", {20000, 20000}, 18, 18 + 79 * 4},
        {"wbmp", {8071, 7808}, 17, 4 + 13 * 100},
        {"dds", {18304, 18304}, 135, 128 + 25 * 25 * 8},
        {"gif", {20000, 20000}, 798, 13 + 4},
        {"pcx", {20000, 20000}, 2000, 128 + (300 * 100 * 2 + 62) / 63},
        {"ppm", {20000, 20000}, 1000, 15 + 100 * 100 * 3},
        {"pgm plain", {20000, 20000}, 1000, 15 + 100 * 100 * 2 - 1},
        {"psd", {20000, 20000}, 1000, 40 + 100 * 100 * 3},
        {"ras", {20000, 20000}, 1000, 32 + 100 * 100 * 3},
    };
    for (const short_case& c : cases)
    {
        SCOPED_TRACE(c.format);
        const claimed_file big = header_of(c.format, uint32_t(c.claimed.width()), uint32_t(c.claimed.height()));
        QByteArray short_file = big.header;
        short_file.append(QByteArray(c.length - short_file.size(), '\0'));
        // Catches a row whose length is shorter than its own header: the padding would then be
        // empty and the file longer than the row says.
        ASSERT_EQ(short_file.size(), c.length);
        const QString refusal = zev::picture_refusal(reinterpret_cast<const unsigned char*>(short_file.constData()),
                                                     std::size_t(short_file.size()), big.format);
        // The whole sentence is compared, so the size, the file's length and the wording are all
        // fixed by it.
        EXPECT_EQ(refusal, QStringLiteral("Its header claims a picture of %1 x %2 pixels, more than its %3 bytes can hold.")
                               .arg(c.claimed.width())
                               .arg(c.claimed.height())
                               .arg(c.length));

        const claimed_file small = header_of(c.format, 100, 100);
        QByteArray enough = small.header;
        enough.append(QByteArray(c.least_length - enough.size(), '\0'));
        // Takes `small` by reference for its format, so it can be used only within this turn of
        // the loop.
        const auto judged = [&](const QByteArray& bytes) {
            return zev::picture_refusal(reinterpret_cast<const unsigned char*>(bytes.constData()),
                                        std::size_t(bytes.size()), small.format);
        };
        // An empty sentence means that nothing is refused. The zeros behind the header are no real
        // picture; they pass because only their number is weighed.
        EXPECT_EQ(judged(enough), QString());
        // One byte less must turn the answer. For the plain TGA 30018 bytes pass and 30017 are
        // refused.
        EXPECT_TRUE(judged(enough.left(enough.size() - 1)).startsWith("Its header claims a picture of 100 x 100"))
            << judged(enough.left(enough.size() - 1)).toStdString();
    }
}

// The same files on disk, through the photo loader and Qt's road, both by
// the decoder process: each is refused from its size before it is decoded.
TEST(PictureCaps, ShortFilesAreRefusedOnThePhotoAndQtRoads)
{
    struct road_case
    {
        const char* file_name;
        const char* format;
        QSize claimed;
        int length;
        // Qt has a reader for the format; Qt's own WBMP reader turns down a
        // file of the wrong length by itself (a null image, without a word).
        bool qt_reads_it;
        // The photo loader tells the format from the contents; it does not
        // know a WBMP, which it refuses as unknown.
        bool photo_knows_it;
    };
    // The sizes and lengths are those of the table above, so the sentence found there from bytes
    // in memory is expected here from the file.
    const road_case cases[] = {
        {"short.tga", "tga", {20000, 20000}, 18, true, true},
        {"short.wbmp", "wbmp", {8071, 7808}, 17, true, false},
        {"short.dds", "dds", {18304, 18304}, 135, false, true},
        {"short.gif", "gif", {20000, 20000}, 798, true, true},
    };
    QTemporaryDir folder;
    for (const road_case& c : cases)
    {
        SCOPED_TRACE(c.file_name);
        QByteArray bytes = header_of(c.format, uint32_t(c.claimed.width()), uint32_t(c.claimed.height())).header;
        bytes.append(QByteArray(c.length - bytes.size(), '\0'));
        const QString path = folder.filePath(QString::fromLatin1(c.file_name));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // Closing writes out what is still buffered; the loaders open the path anew and must find
        // the full length.
        file.close();
        const std::string said = QStringLiteral("Can't load %1. Its header claims a picture of %2 x %3 pixels, more "
                                                "than its %4 bytes can hold.")
                                     .arg(path)
                                     .arg(c.claimed.width())
                                     .arg(c.claimed.height())
                                     .arg(c.length)
                                     .toStdString();
        {
            // Each road has its own block and its own stream, so words from the first cannot
            // satisfy the check on the second.
            std::ostringstream text;
            // std::cerr writes into `text` until the old buffer is put back. That must happen
            // before `text` is destroyed, so no ASSERT may return between the two calls.
            std::streambuf* const before = std::cerr.rdbuf(text.rdbuf());
            zev::image_unified<zev::image_freeimage> photo;
            const bool loaded = photo.load(path, true, false, false);
            std::cerr.rdbuf(before);
            EXPECT_FALSE(loaded);
            // For a file the photo loader does not know, only the start of the message is asked
            // for, since the reason given is a different one.
            EXPECT_NE(text.str().find(c.photo_knows_it ? said : "Can't load " + path.toStdString() + "."),
                      std::string::npos)
                << text.str();
        }
        if (c.qt_reads_it)
        {
            std::ostringstream text;
            std::streambuf* const before = std::cerr.rdbuf(text.rdbuf());
            const QImage read = zev::read_qimage(path);
            std::cerr.rdbuf(before);
            EXPECT_TRUE(read.isNull());
            // For the WBMP the null image is the whole check.
            if (c.photo_knows_it)
            {
                EXPECT_NE(text.str().find(said), std::string::npos) << text.str();
            }
        }
    }
}

// 17-byte WBMPs claiming 8071 x 7808 pixels, in each spelling of their
// header the decoder reads (a type field of two bytes, an extension header,
// numbers padded with empty seven-bit groups): their rows would hold nearly
// 8 MB, so each is refused as cut short on every road, never shown black.
TEST(PictureCaps, WbmpsWhoseDataEndsBeforeTheirRowsAreRefusedInEverySpelling)
{
    struct spelling
    {
        const char* what;
        QByteArray head;
    };
    // In the plain spelling two zero bytes come first, then BF 07 for 63 * 128 + 7 = 8071 and BD
    // 00 for 61 * 128 + 0 = 7808. A group of 80 adds nothing but a further byte, so the padded
    // numbers have the same values.
    const spelling spellings[] = {
        {"plain", QByteArray::fromHex("0000BF07BD00")},
        {"a type field of two bytes", QByteArray::fromHex("800000BF07BD00")},
        {"an extension header", QByteArray::fromHex("00800100BF07BD00")},
        {"numbers of five bytes", QByteArray::fromHex("0000808080BF07808080BD00")},
    };
    QTemporaryDir folder;
    for (const spelling& s : spellings)
    {
        SCOPED_TRACE(s.what);
        QByteArray bytes = s.head;
        // The heads are 6, 7, 8 and 12 bytes long, so 11 to 5 bytes of set bits follow. A row
        // takes 1009 bytes, so not even the first is complete.
        bytes.append(QByteArray(17 - bytes.size(), '\xFF'));
        ASSERT_EQ(bytes.size(), 17);
        const QString refusal = zev::picture_refusal(reinterpret_cast<const unsigned char*>(bytes.constData()),
                                                     std::size_t(bytes.size()), FIF_WBMP);
        const QString claim = QStringLiteral("Its header claims a picture of 8071 x 7808 pixels, more than its 17 "
                                             "bytes can hold.");
        EXPECT_EQ(refusal, claim);

        const QString path = folder.filePath("short.wbmp");
        QFile file(path);
        // Every spelling is written to the same path, so the bytes of the one before must be gone.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
        file.close();
        std::ostringstream text;
        // One stream gathers the words of both roads; it is put back before the first check.
        std::streambuf* const before = std::cerr.rdbuf(text.rdbuf());
        zev::image_unified<zev::image_freeimage> photo;
        const bool loaded = photo.load(path, true, false, false);
        const QImage read = zev::read_qimage(path);
        std::cerr.rdbuf(before);
        EXPECT_FALSE(loaded) << photo.width() << " x " << photo.height();
        EXPECT_NE(text.str().find(("Can't load " + path + ". " + claim).toStdString()), std::string::npos)
            << text.str();
        EXPECT_TRUE(read.isNull()) << read.width() << " x " << read.height();
    }
}

TEST(PictureCaps, ProgressiveJpegOfTooManyScansIsRefused)
{
    struct row
    {
        int scans;
        bool refused;
    };
    // 1000 and 1001 stand on either side of the limit, which is itself still allowed.
    for (const row& tried : {row{10, false}, row{1000, false}, row{1001, true}, row{20000, true}})
    {
        const QString refusal = zev::picture_refusal(hostile::progressive_jpeg(tried.scans));
        // Both sides are truth values. For the rows that are not refused this says only that the
        // sentence about scans is absent.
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
    // The link gives the special file a picture's name and an ordinary folder. It needs Linux's
    // /proc.
    ASSERT_TRUE(QFile::link(QStringLiteral("/proc/self/pagemap"), link));
    // The point of the test is the default cap. Were a smaller one still in force, the size bound
    // could end the read by itself and the check on the first bytes would go untested.
    ASSERT_EQ(zev::max_picture_pixels.load(), zev::default_max_picture_pixels);

    QByteArray bytes;
    zev::load_refusal refusal;
    EXPECT_FALSE(zev::read_picture_file(link, bytes, refusal));
    EXPECT_TRUE(bytes.isEmpty());
    EXPECT_EQ(refusal.sentence, QStringLiteral("It claims no size and does not start like a picture."));

    std::ostringstream error;
    std::streambuf* previous = std::cerr.rdbuf(error.rdbuf());
    zev::image_freeimage photo;
    // Both loaders are run on the link while std::cerr is caught, and each must come back without
    // a picture.
    photo.load(link, {});
    const QImage qimage = zev::read_qimage(link);
    std::cerr.rdbuf(previous);
    EXPECT_FALSE(photo.is_valid());
    EXPECT_TRUE(qimage.isNull());
    // The message is compared up to the start of its reason; the full sentence was checked on the
    // reader above.
    const std::string expected = "Can't load " + link.toStdString() + ". It claims no size";
    EXPECT_NE(error.str().find(expected), std::string::npos) << error.str();

    // Ordinary files are read whole.
    const QString small = folder.filePath(QStringLiteral("small.bin"));
    QFile file(small);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(5000, 'x'));
    file.close();
    // `bytes` and `refusal` are the ones the refused read used, so this also shows that a refusal
    // does not stand in the way of the next read.
    EXPECT_TRUE(zev::read_picture_file(small, bytes, refusal));
    EXPECT_EQ(bytes.size(), 5000);
}

// The reader says why beside its sentence; the roads that depend on the
// reason (a missing file is not worth a word to some) ask the kind.
TEST(PictureCaps, EachRefusalOfTheFileReaderHasItsKind)
{
    QTemporaryDir folder;
    // Writes a file into the folder and returns its path. The QFile closes as it goes out of
    // scope, so the bytes are on disk by then. ASSERT returns without a value and cannot be used
    // in a lambda that returns one, hence the EXPECT.
    const auto file = [&folder](const QString& name, const QByteArray& bytes) {
        const QString path = folder.filePath(name);
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return path;
    };
    const QString link = folder.filePath(QStringLiteral("pagemap.jpg"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/proc/self/pagemap"), link));
    // With one pixel allowed, a file may hold 16 bytes and 16 MiB of metadata.
    const uint64_t allowed_pixels = 1;
    // Worked out for the pixel count given and not from the cap in force, so it can be taken
    // before the cap is lowered. It comes to 16,777,232 bytes, and the long file has one more.
    const uint64_t bound = zev::max_picture_file_bytes(allowed_pixels);
    struct row
    {
        const char* what;
        QString path;
        zev::load_error kind;
        QString sentence;
    };
    // A missing file, a folder and an empty file share one kind and one sentence. The readable
    // file is no picture either: a file that states its size is not judged by its contents here.
    const std::vector<row> rows = {
        {"missing", folder.filePath(QStringLiteral("nothing.png")), zev::load_error::missing,
         QStringLiteral("The file is missing, empty or cannot be read.")},
        {"a folder", folder.path(), zev::load_error::missing,
         QStringLiteral("The file is missing, empty or cannot be read.")},
        {"empty", file(QStringLiteral("empty.png"), QByteArray()), zev::load_error::missing,
         QStringLiteral("The file is missing, empty or cannot be read.")},
        {"longer than allowed", file(QStringLiteral("long.png"), QByteArray(int(bound) + 1, 'x')),
         zev::load_error::too_large,
         QStringLiteral("Its %1 bytes are more than a picture of the allowed size can have (%2 bytes).")
             .arg(bound + 1)
             .arg(bound)},
        {"no size and no picture", link, zev::load_error::not_a_picture,
         QStringLiteral("It claims no size and does not start like a picture.")},
        {"readable", file(QStringLiteral("small.bin"), QByteArray(100, 'x')), zev::load_error::none, QString()},
    };
    const decoder_test::picture_pixels allowed(allowed_pixels);
    for (const row& r : rows)
    {
        QByteArray bytes;
        // Starts with a reason and a sentence that no row expects, so a reader that left either
        // untouched would be found out, above all in the row that succeeds.
        zev::load_refusal refusal{zev::load_error::cancelled, QStringLiteral("left from before")};
        // The return value and the kind must agree: true exactly when the kind is none.
        EXPECT_EQ(zev::read_picture_file(r.path, bytes, refusal), r.kind == zev::load_error::none) << r.what;
        EXPECT_EQ(refusal.kind, r.kind) << r.what;
        EXPECT_EQ(refusal.sentence, r.sentence) << r.what;
    }
}
}  // namespace

namespace
{
TEST(PictureCaps, FrameSizeOfAJpegIsReadFromItsFirstBytesAlone)
{
    // The sides differ, so a reader that took height for width would fail.
    QImage picture(37, 21, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QByteArray jpeg;
    {
        // The buffer is closed at the end of this block, before the array it writes to is read.
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(picture.save(&buffer, "JPG"));
    }
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(picture.save(&buffer, "PNG"));
    }
    // FF C0 marks the frame header of a baseline JPEG. The cuts below are counted from here, so
    // the ASSERT stops the test if it is not found.
    const int frame = jpeg.indexOf("\xFF\xC0");
    ASSERT_GT(frame, 0);
    struct head_case
    {
        const char* what;
        QByteArray head;
        QSize size;
    };
    // After the two marker bytes the frame header is 17 bytes long for three components: 8, and 3
    // for each. The cut at 6 ends inside the height. QSize() is the invalid size, -1 x -1, not an
    // empty picture.
    const head_case cases[] = {
        {"whole file", jpeg, QSize(37, 21)},
        {"up to the frame header's end", jpeg.left(frame + 2 + 17), QSize(37, 21)},
        {"cut inside the frame header", jpeg.left(frame + 6), QSize()},
        {"PNG", png, QSize()},
        {"nothing", QByteArray(), QSize()},
    };
    for (const head_case& c : cases)
        EXPECT_EQ(zev::jpeg_frame_size(c.head), c.size) << c.what;
}
}  // namespace
