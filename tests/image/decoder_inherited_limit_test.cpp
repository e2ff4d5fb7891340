// A decoder started under an address-space limit the program inherited (a
// shell's "ulimit -v"): it runs under the smaller of that limit and its
// own, and decodes the pictures that fit; a picture whose decode needs more
// than the limit in force is refused, saying so.
#include <sys/resource.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <png.h>
#include <tiffio.h>
#include <zlib.h>

#include "tests/image/decoder_fixture.h"
#include "tests/support/available_memory.h"
#include "tests/support/sanitizer_time.h"
#include "toolkit/image/decoder_client.h"
#include "toolkit/image/image_freeimage.h"
#include "toolkit/image/load.h"
#include "toolkit/image/memory_budget.h"

namespace inherited_limit_test
{
// The inner run: set in the copy of this program started under the limit.
constexpr char inner_variable[] = "VELTRIM_TEST_UNDER_INHERITED_LIMIT";
// The value goes to prlimit in bytes, 10 x 2^30 = 10737418240, and the refusal text checked in the
// last test shows it as 10240 MB, so the two must change together.
constexpr uint64_t inherited_limit = uint64_t(10) << 30;

// Writes a 64 x 64 PNG whose samples may be narrower than a byte, and tells whether the file was
// completely written.
bool write_png(const QString& path, int bit_depth, int colour_type)
{
    FILE* file = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (file == nullptr)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error in any later call by jumping back to this point, where setjmp then
    // returns nonzero. The branch releases both structs and the file, and the caller gets false.
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    constexpr int side = 64;
    png_init_io(png, file);
    png_set_IHDR(png, info, side, side, bit_depth, colour_type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (colour_type == PNG_COLOR_TYPE_PALETTE)
    {
        // A 4-bit pixel can name entries 0 to 15, so 16 colours leave no index without one. The
        // largest products still fit a byte: entry 15 is (240, 15, 120).
        png_color palette[16];
        for (int i = 0; i < 16; ++i)
            palette[i] = {png_byte(i * 16), png_byte(255 - i * 16), png_byte(i * 8)};
        png_set_PLTE(png, info, palette, 16);
    }
    png_write_info(png, info);
    // Pixels are packed, and the size in bits is rounded up to whole bytes: 64 pixels take 8 bytes
    // at 1 bit and 32 bytes at 4 bits.
    std::string row(size_t(side * bit_depth + 7) / 8, '\0');
    for (int y = 0; y < side; ++y)
    {
        for (size_t x = 0; x < row.size(); ++x)
            row[x] = char((x * 37 + size_t(y) * 11) & 0xFF);
        png_write_row(png, reinterpret_cast<png_bytep>(row.data()));
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    // Buffered bytes may reach the disk only at the close, so its result decides whether the file
    // counts as written.
    return std::fclose(file) == 0;
}

// Writes a 64 x 64 greyscale TIFF with all rows in a single strip, at the given bits per sample.
// The first row that fails ends the loop, but the file is closed either way.
bool write_grey_tiff(const QString& path, int bits)
{
    TIFF* tiff = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (tiff == nullptr)
        return false;
    constexpr int side = 64;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, side);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, side);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, side);
    std::string row(size_t(side * bits + 7) / 8, '\0');
    bool written = true;
    for (int y = 0; y < side && written; ++y)
    {
        for (size_t x = 0; x < row.size(); ++x)
            row[x] = char((x * 53 + size_t(y) * 7) & 0xFF);
        written = TIFFWriteScanline(tiff, row.data(), uint32_t(y), 0) == 1;
    }
    TIFFClose(tiff);
    return written;
}
// Appends one PNG chunk: the length of the data alone, the type, the data, then a CRC. Both
// numbers go out with the highest byte first, so a length of 13 becomes 00 00 00 0D.
void append_chunk(QByteArray& bytes, const char* type, const QByteArray& data)
{
    const uint32_t length = uint32_t(data.size());
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.append(char((length >> shift) & 0xFF));
    const QByteArray typed = QByteArray(type, 4) + data;
    bytes.append(typed);
    // The checksum covers the type and the data but not the length, which is why those two are
    // joined first. An empty chunk such as IEND still has its four type bytes summed.
    const uint32_t crc = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(typed.constData()), uInt(typed.size())));
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.append(char((crc >> shift) & 0xFF));
}

bool write_png_header_only(const QString& path, uint32_t width, uint32_t height)
{
    QByteArray header;
    for (const uint32_t side : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8)
            header.append(char((side >> shift) & 0xFF));
    // Bit depth 8 and colour type 2 (RGB), then zeros for compression, filter and interlace. With
    // the two sides before them they make the 13 bytes of an IHDR.
    header.append(char(8)).append(char(2)).append(char(0)).append(char(0)).append(char(0));
    QByteArray bytes("\x89PNG\r\n\x1a\n", 8);
    append_chunk(bytes, "IHDR", header);
    // The length is passed because the data contain zero bytes, and a plain C string would end at
    // the first of them.
    append_chunk(bytes, "IDAT", QByteArray("\x78\x9c\x03\x00\x00\x00\x00\x01", 8));
    append_chunk(bytes, "IEND", QByteArray());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}
}  // namespace inherited_limit_test

using namespace inherited_limit_test;

// Runs the inner tests in a copy of this program whose address-space limit,
// soft and hard, is 10 GiB, below what a decoder for the allowed picture
// size asks for.
TEST(DecoderUnderInheritedLimit, LowDepthPicturesDecodeUnderAShellsLimit)
{
    const QString prlimit = QStandardPaths::findExecutable(QStringLiteral("prlimit"));
    if (prlimit.isEmpty())
        GTEST_SKIP() << "prlimit is not installed";
    if (test_support::address_sanitized())
        GTEST_SKIP() << "AddressSanitizer reserves its shadow memory at start, beyond any such limit";
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A sharded parent would hand its share on to the copy, which could then run only some of the
    // inner tests, and an inherited output setting would make it write to the parent's report.
    for (const char* sharing : {"GTEST_TOTAL_SHARDS", "GTEST_SHARD_INDEX", "GTEST_OUTPUT"})
        environment.remove(QString::fromLatin1(sharing));
    environment.insert(QString::fromLatin1(inner_variable), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // prlimit sets the limit and then runs this same program under it. The filter matches the
    // inner tests only, so the copy does not start another copy.
    child.start(prlimit, {QStringLiteral("--as=%1").arg(inherited_limit), QCoreApplication::applicationFilePath(),
                          QStringLiteral("--gtest_filter=DecoderUnderInheritedLimitInner.*")});
    ASSERT_TRUE(child.waitForFinished(300000));
    const QString output = QString::fromLocal8Bit(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // The exit code alone proves little, since a run whose tests are all skipped also ends with 0.
    // Skipped tests are not counted as passed, so the number here must follow the number of inner
    // tests.
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 2 tests"))) << output.toStdString();
}

TEST(DecoderUnderInheritedLimitInner, SoundPicturesDecodeUnderTheSmallerLimit)
{
    // An ordinary run of the whole program reaches this test too, without the limit, and skips it.
    if (qEnvironmentVariableIsEmpty(inner_variable))
        GTEST_SKIP() << "runs inside DecoderUnderInheritedLimit";
    ASSERT_EQ(zev::address_space_in_force(), inherited_limit);
    // A size whose decoder would be given more than the inherited limit.
    const decoder_test::picture_pixels allowed(400000000);
    // 400000000 x 48 is 19200000000, above the limit's 10737418240, so the next check can only
    // hold if the inherited limit is the one chosen.
    ASSERT_GT(uint64_t(400000000) * 48, inherited_limit);
    EXPECT_EQ(zev::decoder::memory_limit(400000000), inherited_limit);

    QTemporaryDir folder;
    // The files are written while this array is initialised, so the folder has to exist before it.
    // A failed write is reported in the loop, under the picture's name.
    const struct
    {
        const char* name;
        bool made;
    } pictures[] = {
        {"one_bit.png", write_png(folder.filePath("one_bit.png"), 1, PNG_COLOR_TYPE_GRAY)},
        {"palette_4bit.png", write_png(folder.filePath("palette_4bit.png"), 4, PNG_COLOR_TYPE_PALETTE)},
        {"grey_2bit.tif", write_grey_tiff(folder.filePath("grey_2bit.tif"), 2)},
    };
    for (const auto& picture : pictures)
    {
        SCOPED_TRACE(picture.name);
        ASSERT_TRUE(picture.made);
        // A new capture for each picture keeps one picture's messages out of the next one's check.
        const decoder_test::captured_error errors;
        zev::image_unified<zev::image_freeimage> image;
        EXPECT_TRUE(image.load(folder.filePath(picture.name), true, false, false));
        EXPECT_EQ(image.width(), 64);
        EXPECT_EQ(errors.str().find("could not be started"), std::string::npos) << errors.str();
    }
}

TEST(DecoderUnderInheritedLimitInner, APictureAboveTheLimitInForceIsRefusedSayingSo)
{
    if (qEnvironmentVariableIsEmpty(inner_variable))
        GTEST_SKIP() << "runs inside DecoderUnderInheritedLimit";
    // 60000 x 60000 is 3600000000 pixels, below this allowance, so the picture is not turned away
    // for its pixel count before the address-space check.
    const decoder_test::picture_pixels allowed(4000000000);
    // Memory enough for it: only the address-space limit stands in its way.
    const test_support::available_memory plenty(uint64_t(1) << 42);
    QTemporaryDir folder;
    // A PNG that claims 60000 x 60000 RGB pixels: its header is all a
    // refusal reads.
    const QString path = folder.filePath("huge.png");
    ASSERT_TRUE(write_png_header_only(path, 60000, 60000));
    const decoder_test::captured_error errors;
    zev::image_unified<zev::image_freeimage> image;
    EXPECT_FALSE(image.load(path, true, false, false));
    // The figure is the inherited limit in units of 2^20 bytes: 10 x 1024 = 10240. Matching it
    // shows that the refusal names the limit really in force, not the decoder's own larger one.
    EXPECT_NE(errors.str().find("of address space; the limit in force allows 10240 MB."), std::string::npos)
        << errors.str();
}
