// Planes written as a PNG in bands compressed at once: every reader gets the
// samples back (libpng, the program's plane reader, pngcheck), the bands join
// into one zlib stream whose check value holds, and each row carries the
// filter libpng itself chooses for it.
#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include "toolkit/image/png_planes.h"

namespace
{
// Planes of one test case, rows pitch bytes apart (pitch >= width).
struct written_planes
{
    int width = 0;
    int height = 0;
    int count = 0;
    std::ptrdiff_t pitch = 0;
    std::vector<std::vector<uint8_t>> bytes;

    // Takes the pitch into account, so the gap bytes are never returned for x below width.
    uint8_t at(int plane, int x, int y) const
    {
        return bytes[std::size_t(plane)][std::size_t(y) * std::size_t(pitch) + std::size_t(x)];
    }
};

enum class written_content
{
    noise,
    mask
};

// Fills the planes with noise or with a smooth shape that differs from plane to plane. Only noise
// draws from the generator, so mask cases leave its state as it was.
written_planes planes_made(int count, int width, int height, std::ptrdiff_t pitch, written_content content,
                           std::mt19937& random)
{
    written_planes made{width, height, count, pitch, {}};
    // The bytes between width and pitch keep 0xee, which gives a writer that ignores the pitch
    // wrong samples to show for it.
    made.bytes.assign(std::size_t(count), std::vector<uint8_t>(std::size_t(pitch) * std::size_t(height), 0xee));
    for (int c = 0; c < count; ++c)
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                // An ellipse of 255 around the centre, with values outside it that grow from 40
                // with the squared distance and stop at 255. For 300 x 211 the half axes are 106
                // and 64.3, and the corner pixel 0, 0 gets 40 * 4.69, cut to 187.
                const double dx = (x - width / 2.0) / (width * 0.35 + 1), dy = (y - height / 2.0) / (height * 0.3 + 1);
                const uint8_t soft = dx * dx + dy * dy < 1 ? 255 : uint8_t(std::min(255.0, 40 * (dx * dx + dy * dy)));
                // The shift per plane wraps at 256: inside the ellipse the three planes hold 255,
                // 49 and 99, so planes written in the wrong order are noticed.
                made.bytes[std::size_t(c)][std::size_t(y) * std::size_t(pitch) + std::size_t(x)] =
                    content == written_content::noise ? uint8_t(random()) : uint8_t(soft + c * 50);
            }
    return made;
}

// The result points into the given planes, which must outlive it and keep their buffers.
std::vector<zev::png_plane_rows> rows_of(const written_planes& planes)
{
    std::vector<zev::png_plane_rows> rows;
    for (const std::vector<uint8_t>& plane : planes.bytes)
        rows.push_back({plane.data(), planes.pitch});
    return rows;
}

// The IDAT chunks' data joined, and whether every chunk's CRC holds.
QByteArray image_data_of(const QByteArray& png, bool& crcs_hold)
{
    QByteArray joined;
    crcs_hold = true;
    // Chunks start after the 8-byte signature. Each takes at least 12 bytes: length, type and CRC
    // of four bytes each, with the data between type and CRC.
    for (int at = 8; at + 12 <= png.size();)
    {
        const auto* bytes = reinterpret_cast<const unsigned char*>(png.constData()) + at;
        const uint32_t length =
            uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
        // The sum is made in 64 bits, as a damaged length can be close to 2^32. A chunk that runs
        // past the end stops the walk, and the data joined so far is returned.
        if (at + 12 + int64_t(length) > png.size())
        {
            crcs_hold = false;
            break;
        }
        const unsigned char* crc_bytes = bytes + 8 + length;
        const uint32_t crc = uint32_t(crc_bytes[0]) << 24 | uint32_t(crc_bytes[1]) << 16 |
                             uint32_t(crc_bytes[2]) << 8 | crc_bytes[3];
        // A chunk's CRC covers its type and data but not its length field, hence the start at byte
        // 4 and the count of length + 4.
        crcs_hold = crcs_hold && crc == crc32(0, bytes + 4, uInt(length + 4));
        if (std::memcmp(bytes + 4, "IDAT", 4) == 0)
            joined.append(reinterpret_cast<const char*>(bytes + 8), int(length));
        at += int(12 + length);
    }
    return joined;
}

// The zlib stream inflated whole; empty when it is broken, its check value
// wrong, or bytes follow its end.
std::vector<uint8_t> inflated(const QByteArray& stream, std::size_t expected)
{
    // One byte more than expected, so a stream that is too long can't pass for the right size: it
    // either fills the extra byte or doesn't reach its end.
    std::vector<uint8_t> out(expected + 1);
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return {};
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.constData()));
    z.avail_in = uInt(stream.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    const int result = inflate(&z, Z_FINISH);
    // zlib reports the stream's end only after the Adler-32 has matched; input left over means
    // that bytes follow the stream.
    const bool whole = result == Z_STREAM_END && z.avail_in == 0;
    out.resize(out.size() - z.avail_out);
    inflateEnd(&z);
    return whole ? out : std::vector<uint8_t>();
}

void append_written(png_structp png, png_bytep data, png_size_t length)
{
    auto* out = static_cast<QByteArray*>(png_get_io_ptr(png));
    out->append(reinterpret_cast<const char*>(data), int(length));
}

// Nothing is buffered here, but libpng needs a function: given null it would use its own flush,
// which expects a FILE.
void flush_written(png_structp) {}

// The same samples written by libpng with its own choice of filters.
QByteArray libpng_written(const written_planes& planes, int level)
{
    QByteArray out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<uint8_t> row(std::size_t(planes.width) * std::size_t(planes.count));
    // libpng reports an error by jumping back to this point. The empty result then inflates to
    // nothing, and the caller's size check fails.
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, append_written, flush_written);
    // No filter is set, so the choice for each row stays with libpng, which is what the comparison
    // needs.
    png_set_compression_level(png, level);
    png_set_IHDR(png, info, png_uint_32(planes.width), png_uint_32(planes.height), 8,
                 planes.count == 1 ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < planes.height; ++y)
    {
        for (int x = 0; x < planes.width; ++x)
            for (int c = 0; c < planes.count; ++c)
                row[std::size_t(x * planes.count + c)] = planes.at(c, x, y);
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// The samples libpng reads back, interleaved; empty when it refuses the file.
struct libpng_source
{
    const QByteArray* png;
    // Bytes already handed to libpng.
    int at = 0;
};

void read_written(png_structp png, png_bytep into, png_size_t length)
{
    auto* source = static_cast<libpng_source*>(png_get_io_ptr(png));
    // png_error jumps away and doesn't return, so the copy below is not reached with too little
    // data.
    if (source->at + int64_t(length) > source->png->size())
        png_error(png, "the data ends early");
    std::memcpy(into, source->png->constData() + source->at, length);
    source->at += int(length);
}

// The colour type is set as soon as the header is read, so it can be valid even when a later error
// makes the samples empty.
std::vector<uint8_t> libpng_read(const QByteArray& bytes, int& type)
{
    std::vector<uint8_t> samples;
    libpng_source source{&bytes};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)))
    {
        png_destroy_read_struct(&png, &info, nullptr);
        return {};
    }
    png_set_read_fn(png, &source, read_written);
    png_read_info(png, info);
    type = png_get_color_type(png, info);
    const std::size_t row_bytes = png_get_rowbytes(png, info);
    samples.resize(row_bytes * png_get_image_height(png, info));
    for (png_uint_32 y = 0; y < png_get_image_height(png, info); ++y)
        png_read_row(png, samples.data() + y * row_bytes, nullptr);
    // Reads on to the closing chunk, so a file with good rows but a broken ending is refused as
    // well.
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return samples;
}

// pngcheck's verdict: empty when it passes or is not installed.
QString pngcheck_verdict(const QByteArray& png, const QString& path)
{
    const QString pngcheck = QStandardPaths::findExecutable(QStringLiteral("pngcheck"));
    if (pngcheck.isEmpty())
        return {};
    QFile file(path);
    // A failed write gives a text of its own, as an empty verdict would count as a pass.
    if (!file.open(QIODevice::WriteOnly) || file.write(png) != png.size())
        return QStringLiteral("not written");
    // Closing flushes the bytes to disk before the other process opens the file.
    file.close();
    QProcess check;
    check.start(pngcheck, {path});
    check.waitForFinished(30000);
    const QString output = QString::fromLocal8Bit(check.readAll());
    return check.exitStatus() == QProcess::NormalExit && check.exitCode() == 0 ? QString() : output;
}

struct written_case
{
    const char* name;
    int count;
    int width;
    int height;
    int gap;  // bytes past each row
    // Passed to the writer as it is; the cases with 0 name no count of their own.
    int bands;
    written_content content;
};

// The widths and bands meet different edges: 35 is two blocks of sixteen and 3 over, and one row
// is asked for in four bands. A filtered row of the narrow mask has 40 * 3 + 1 = 121 bytes, so
// deflate's 32768-byte window spans about 270 rows, more than the 180 in each of its five bands.
const written_case written_cases[] = {
    {"one grey pixel", 1, 1, 1, 0, 0, written_content::noise},
    {"grey noise, rows of two blocks of sixteen and a rest", 1, 35, 23, 2, 2, written_content::noise},
    {"one colour pixel, bands asked past the rows", 3, 1, 1, 0, 4, written_content::noise},
    {"colour noise in one band", 3, 61, 37, 0, 1, written_content::noise},
    {"colour noise in three bands", 3, 61, 37, 5, 3, written_content::noise},
    {"a band a row", 3, 17, 9, 0, 9, written_content::noise},
    {"grey mask in four bands", 1, 300, 211, 3, 4, written_content::mask},
    {"colour mask in seven bands", 3, 900, 520, 0, 7, written_content::mask},
    {"colour mask, bands as the workers are", 3, 900, 520, 0, 0, written_content::mask},
    // Rows shorter than deflate's window: a band is primed from several rows.
    {"narrow rows in five bands", 3, 40, 900, 0, 5, written_content::mask},
};
}  // namespace

TEST(PngPlanesWrite, EveryReaderGetsTheSamplesInOneStreamFilteredAsLibpngFilters)
{
    QTemporaryDir folder;
    // One generator serves all cases, so a noise case added or moved changes the bytes of the
    // noise cases after it.
    std::mt19937 random(11);
    for (const written_case& test : written_cases)
    {
        SCOPED_TRACE(test.name);
        const written_planes planes = planes_made(test.count, test.width, test.height, test.width + test.gap,
                                                  test.content, random);
        const std::vector<zev::png_plane_rows> rows = rows_of(planes);
        const QByteArray png = zev::write_png_planes(rows.data(), test.count, test.width, test.height, 8, test.bands);
        ASSERT_FALSE(png.isEmpty());

        int type = -1;
        const std::vector<uint8_t> samples = libpng_read(png, type);
        // Asserted, not just expected, because the loops below index samples by the test's own
        // sizes.
        ASSERT_EQ(samples.size(), std::size_t(test.width) * std::size_t(test.height) * std::size_t(test.count));
        EXPECT_EQ(type, test.count == 1 ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_RGB);
        int wrong = 0;
        for (int y = 0; y < test.height; ++y)
            for (int x = 0; x < test.width; ++x)
                for (int c = 0; c < test.count; ++c)
                    wrong += samples[(std::size_t(y) * std::size_t(test.width) + std::size_t(x)) *
                                         std::size_t(test.count) + std::size_t(c)] != planes.at(c, x, y);
        EXPECT_EQ(wrong, 0);

        // The program's own reader of side files.
        std::vector<std::vector<uint8_t>> read(std::size_t(test.count));
        const bool planes_read = zev::read_png_planes(png, [&](int width, int height, int count, unsigned char** into) {
            // A wrong size is refused before any address is handed out, which makes the read fail
            // and ends the test at the assertion below.
            if (width != test.width || height != test.height || count != test.count)
                return false;
            for (int c = 0; c < count; ++c)
            {
                read[std::size_t(c)].resize(std::size_t(width) * std::size_t(height));
                into[c] = read[std::size_t(c)].data();
            }
            return true;
        });
        ASSERT_TRUE(planes_read);
        int wrong_planes = 0;
        for (int c = 0; c < test.count; ++c)
            for (int y = 0; y < test.height; ++y)
                for (int x = 0; x < test.width; ++x)
                    wrong_planes += read[std::size_t(c)][std::size_t(y) * std::size_t(test.width) + std::size_t(x)] !=
                                    planes.at(c, x, y);
        EXPECT_EQ(wrong_planes, 0);

        // One zlib stream, ended where the data ends, its Adler-32 right;
        // the filtered rows are libpng's own.
        bool crcs_hold = false;
        // Each row has a filter byte before its samples: 61 x 37 in colour gives (61 * 3 + 1) * 37
        // = 6808 bytes.
        const std::size_t filtered_size = (std::size_t(test.width) * std::size_t(test.count) + 1) *
                                          std::size_t(test.height);
        const std::vector<uint8_t> filtered = inflated(image_data_of(png, crcs_hold), filtered_size);
        EXPECT_TRUE(crcs_hold);
        ASSERT_EQ(filtered.size(), filtered_size);
        bool libpng_crcs_hold = false;
        // The comparison is made after inflating, since bands may compress to other bytes than one
        // run does. Equal bytes here mean the same filter and the same filtered samples in each
        // row.
        const std::vector<uint8_t> libpng_filtered =
            inflated(image_data_of(libpng_written(planes, 8), libpng_crcs_hold), filtered_size);
        ASSERT_EQ(libpng_filtered.size(), filtered_size);
        EXPECT_TRUE(filtered == libpng_filtered);

        EXPECT_EQ(pngcheck_verdict(png, folder.filePath(QStringLiteral("written.png"))), QString());
    }
}

// A plane given as one row again and again (pitch 0) gives that row in
// every row; sizes and layouts outside the written ones are refused.
TEST(PngPlanesWrite, RepeatsARowOfPitchZeroAndRefusesWhatItDoesNotWrite)
{
    const int width = 90, height = 70;
    std::vector<uint8_t> brush(std::size_t(width) * height, 127);
    // Holds a single row, so reading it for all 70 rows works only if pitch 0 keeps the writer on
    // the same address.
    const std::vector<uint8_t> zeros(std::size_t(width), 0);
    std::vector<uint8_t> mask(std::size_t(width) * height);
    // Wraps at 256 and gives neighbouring rows different bytes: row 0 starts with 0, row 1 with 90
    // * 7 = 630, stored as 118.
    for (std::size_t i = 0; i < mask.size(); ++i)
        mask[i] = uint8_t(i * 7);
    const zev::png_plane_rows rows[3] = {{brush.data(), width}, {mask.data(), width}, {zeros.data(), 0}};
    const QByteArray png = zev::write_png_planes(rows, 3, width, height, 8, 3);
    int type = -1;
    const std::vector<uint8_t> samples = libpng_read(png, type);
    ASSERT_EQ(samples.size(), std::size_t(width) * height * 3);
    int wrong = 0;
    // The planes become red, green and blue in the order given, so pixel i has its mask value at 3
    // * i + 1.
    for (std::size_t i = 0; i < std::size_t(width) * height; ++i)
        wrong += samples[3 * i] != 127 || samples[3 * i + 1] != mask[i] || samples[3 * i + 2] != 0;
    EXPECT_EQ(wrong, 0);

    // Refusal is an empty array. Only one or three planes are written, and a count of 4 must be
    // turned away before the rows are looked at, as the array has three.
    EXPECT_TRUE(zev::write_png_planes(rows, 2, width, height, 8).isEmpty());
    EXPECT_TRUE(zev::write_png_planes(rows, 4, width, height, 8).isEmpty());
    EXPECT_TRUE(zev::write_png_planes(rows, 3, 0, height, 8).isEmpty());
    EXPECT_TRUE(zev::write_png_planes(rows, 3, width, -1, 8).isEmpty());
    // zlib's compression levels end at 9.
    EXPECT_TRUE(zev::write_png_planes(rows, 3, width, height, 10).isEmpty());
    EXPECT_TRUE(zev::write_png_planes(nullptr, 3, width, height, 8).isEmpty());
    // A single plane without data is enough for a refusal, even between two good ones.
    const zev::png_plane_rows missing[3] = {{brush.data(), width}, {nullptr, width}, {zeros.data(), 0}};
    EXPECT_TRUE(zev::write_png_planes(missing, 3, width, height, 8).isEmpty());
}
