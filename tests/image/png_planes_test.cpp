// 8-bit grey and colour PNGs read straight into planes, in this process and
// through the decoder process: the planes hold the samples written, for odd
// sizes and interlaced files; every other layout is left to Qt's reader, and
// broken pixel data is refused without a crash.
#include <random>
#include <vector>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <png.h>

#include "image_files_fixture.h"
#include "toolkit/image/decoder_client.h"
#include "toolkit/image/png_planes.h"

namespace
{
// What one read leaves behind. The sizes stay 0 and planes stays empty unless the reader gets as
// far as asking for places.
struct read_planes
{
    bool read = false;
    int width = 0;
    int height = 0;
    std::vector<std::vector<uint8_t>> planes;
};

// Reads the file by either route with the same callback, so both routes are judged on identical
// terms. The callback records the size the reader reports and gives it one gapless buffer per
// plane, where pixel x, y lies at y * width + x.
read_planes planes_of(const QByteArray& png, bool through_decoder)
{
    read_planes result;
    const zev::png_plane_places places = [&](int width, int height, int count, unsigned char** into) {
        result.width = width;
        result.height = height;
        // The vectors get their full size before their addresses are handed out; resizing them
        // later could move the samples from under the reader.
        result.planes.assign(std::size_t(count), std::vector<uint8_t>(std::size_t(width) * std::size_t(height)));
        for (int i = 0; i < count; ++i)
            into[i] = result.planes[std::size_t(i)].data();
        return true;
    };
    // The two routes answer differently: read_png_planes returns whether the planes were read,
    // while load_png_planes returns whether the decoder process was asked and puts the outcome of
    // the read in its last argument.
    if (!through_decoder)
        result.read = zev::read_png_planes(png, places);
    else if (!zev::decoder::load_png_planes(png, QStringLiteral("planes.png"), places, result.read))
        ADD_FAILURE() << "the decoder process was not asked";
    return result;
}

// A file that can't be opened gives an empty array.
QByteArray file_bytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct layout_case
{
    const char* name;
    int colour_type;
    int bits;
    bool interlaced;
    bool transparent;
    // Planes read straight (1 or 3); 0 leaves the file to Qt's reader.
    int planes;
};

const layout_case layouts[] = {
    {"grey", PNG_COLOR_TYPE_GRAY, 8, false, false, 1},
    {"colour", PNG_COLOR_TYPE_RGB, 8, false, false, 3},
    {"interlaced grey", PNG_COLOR_TYPE_GRAY, 8, true, false, 1},
    {"interlaced colour", PNG_COLOR_TYPE_RGB, 8, true, false, 3},
    {"16-bit grey", PNG_COLOR_TYPE_GRAY, 16, false, false, 0},
    {"16-bit colour", PNG_COLOR_TYPE_RGB, 16, false, false, 0},
    {"4-bit grey", PNG_COLOR_TYPE_GRAY, 4, false, false, 0},
    {"grey and alpha", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, false, 0},
    {"colour and alpha", PNG_COLOR_TYPE_RGB_ALPHA, 8, false, false, 0},
    {"grey with a transparent value", PNG_COLOR_TYPE_GRAY, 8, false, true, 0},
    {"colour with a transparent value", PNG_COLOR_TYPE_RGB, 8, false, true, 0},
    {"palette", PNG_COLOR_TYPE_PALETTE, 8, false, false, 0},
};

// Samples stored per pixel in the file. A palette pixel falls under the default, as it stores a
// single index.
int samples_of(int colour_type)
{
    switch (colour_type)
    {
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    default: return 1;
    }
}

TEST(PngPlanes, HoldTheSamplesWrittenOrLeaveTheLayoutToQt)
{
    QTemporaryDir folder;
    std::mt19937 random(7);
    const QString path = folder.filePath(QStringLiteral("planes.png"));
    for (const layout_case& layout : layouts)
        for (const QSize size : {QSize(1, 1), QSize(3, 7), QSize(33, 17), QSize(257, 2)})
        {
            SCOPED_TRACE(QStringLiteral("%1, %2 x %3").arg(layout.name).arg(size.width()).arg(size.height()).toStdString());
            const int samples = samples_of(layout.colour_type);
            // Bits are rounded up to whole bytes, as PNG rows start on a byte: 33 pixels of 4-bit
            // grey take 132 bits, so (132 + 7) / 8 = 17 bytes.
            const std::size_t row_bytes = (std::size_t(size.width()) * std::size_t(samples * layout.bits) + 7) / 8;
            std::vector<uint8_t> rows(row_bytes * std::size_t(size.height()));
            for (uint8_t& byte : rows)
                byte = uint8_t(random());
            std::vector<uint8_t> palette;
            if (layout.colour_type == PNG_COLOR_TYPE_PALETTE)
            {
                // With 256 entries of three bytes, each random index byte has a colour to point
                // at.
                palette.resize(256 * 3);
                for (uint8_t& entry : palette)
                    entry = uint8_t(random());
            }
            // One value of 9 per sample marks the transparent grey or colour; an empty list is
            // passed for the other layouts.
            const std::vector<uint16_t> alphas =
                layout.transparent ? std::vector<uint16_t>(std::size_t(samples), 9) : std::vector<uint16_t>();
            image_test::write_png_typed(path, size.width(), size.height(), layout.colour_type, layout.bits, rows,
                                        palette, alphas, layout.interlaced);
            const QByteArray png = file_bytes(path);
            EXPECT_EQ(zev::png_plane_count(png), layout.planes);
            for (const bool through_decoder : {false, true})
            {
                SCOPED_TRACE(through_decoder ? "through the decoder" : "in this process");
                const read_planes read = planes_of(png, through_decoder);
                // The sizes and the plane count are asserted too, because the loops below index
                // the planes by them.
                ASSERT_EQ(read.read, layout.planes > 0);
                if (!read.read)
                    continue;
                ASSERT_EQ(read.width, size.width());
                ASSERT_EQ(read.height, size.height());
                ASSERT_EQ(int(read.planes.size()), layout.planes);
                int wrong = 0;
                // The written rows are interleaved and the planes are not. In a 3 x 7 colour file,
                // where a row has 9 bytes, sample c = 1 of pixel x = 2, y = 1 is byte 9 + 2 * 3 +
                // 1 = 16 of rows and byte 1 * 3 + 2 = 5 of plane 1.
                for (int y = 0; y < size.height(); ++y)
                    for (int x = 0; x < size.width(); ++x)
                        for (int c = 0; c < layout.planes; ++c)
                            wrong += read.planes[std::size_t(c)][std::size_t(y * size.width() + x)] !=
                                     rows[std::size_t(y) * row_bytes + std::size_t(x * layout.planes + c)];
                EXPECT_EQ(wrong, 0);
            }
        }
}

// Pixel data that does not inflate, or ends before the last row, is
// refused both ways; so is a picture whose places are refused.
TEST(PngPlanes, RefuseBrokenPixelsAndRefusedPlaces)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("planes.png"));
    const int width = 64, height = 48;
    std::vector<uint8_t> rows(std::size_t(width) * height * 3);
    // Noise hardly compresses, so the pixel data stays near its raw 64 * 48 * 3 = 9216 bytes and
    // the cut below falls well before the last row.
    std::mt19937 random(3);
    for (uint8_t& byte : rows)
        byte = uint8_t(random());
    image_test::write_png_typed(path, width, height, PNG_COLOR_TYPE_RGB, 8, rows);
    const QByteArray png = file_bytes(path);
    const int idat = png.indexOf("IDAT");
    ASSERT_GT(idat, 0);
    QByteArray garbled = png;
    // Starts behind the four letters of the chunk type, so the chunk is still found, but the first
    // 36 bytes of its data, the zlib header among them, are overwritten.
    for (int i = idat + 4; i < idat + 40; ++i)
        garbled[i] = char(0x5a);
    // Keeps 196 bytes of data after the chunk type.
    const QByteArray cut = png.left(idat + 200);
    for (const QByteArray& broken : {garbled, cut})
        for (const bool through_decoder : {false, true})
        {
            SCOPED_TRACE(through_decoder ? "through the decoder" : "in this process");
            EXPECT_FALSE(planes_of(broken, through_decoder).read);
        }
    const zev::png_plane_places refused = [](int, int, int, unsigned char**) { return false; };
    EXPECT_FALSE(zev::read_png_planes(png, refused));
    // Starts as true, so that the false expected below can only have been set by the call.
    bool decoded = true;
    ASSERT_TRUE(zev::decoder::load_png_planes(png, QStringLiteral("planes.png"), refused, decoded));
    EXPECT_FALSE(decoded);
    // The decoder still reads a sound file after the broken and refused ones.
    EXPECT_TRUE(planes_of(png, true).read);
}
}  // namespace
