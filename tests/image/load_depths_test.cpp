// Every bit depth and colour type that PNG and baseline TIFF allow opens,
// expanded to the working layouts: 8-bit blue, green, red, alpha bytes, or
// 16-bit red, green, blue, alpha words for 16-bit samples.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <png.h>

#include "image_files_fixture.h"
#include "toolkit/image/image_freeimage.h"
#include "toolkit/image/image_unified.h"

namespace
{
constexpr int width = 5;  // odd, so that packed rows end inside a byte
constexpr int height = 3;

// A palette pixel is stored as one index, so it takes the default of 1 together with plain grey,
// and packed_rows then writes a single value for it.
int channels_of(int colour_type)
{
    switch (colour_type)
    {
    case PNG_COLOR_TYPE_GRAY_ALPHA: return 2;
    case PNG_COLOR_TYPE_RGB: return 3;
    case PNG_COLOR_TYPE_RGB_ALPHA: return 4;
    default: return 1;
    }
}

// Test data as a pure function of position, called both when writing a file and when working out
// what should come back. The result stays below 2^bits: pixel (4, 2) at 16 bits gives 99991 before
// the mask and 34455 after it. Pixel (2, 0) gives 85, which becomes 5 at 4 bits and 1 at 2 bits or
// 1 bit.
unsigned sample(int x, int y, int c, int bits)
{
    if (bits == 16)
        return unsigned(x * 9973 + y * 30011 + c * 4001 + 77) & 0xFFFFu;
    return unsigned(x * 37 + y * 101 + c * 59 + 11) % (1u << bits);
}

// Rows of samples as the formats store them: several samples to a byte,
// the first in the high bits, and 16-bit samples big-endian.
std::vector<uint8_t> packed_rows(int channels, int bits)
{
    std::vector<uint8_t> rows;
    for (int y = 0; y < height; ++y)
    {
        // Each row starts on a byte of its own, so its size is rounded up: five samples of 2 bits
        // are 10 bits and take 2 bytes. Starting from zero leaves the unused low bits clear and
        // lets the samples be ORed in.
        std::vector<uint8_t> row((width * channels * bits + 7) / 8, 0);
        int bit = 0;
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < channels; ++c, bit += bits)
            {
                const unsigned value = sample(x, y, c, bits);
                if (bits == 16)
                {
                    row[bit / 8] = uint8_t(value >> 8);
                    row[bit / 8 + 1] = uint8_t(value);
                }
                else
                {
                    // The shift counts from the high end of the byte: with 2 bits and bit at 4 it
                    // is 8 - 2 - 4 = 2. Depths of 1, 2, 4 and 8 divide a byte evenly, so no sample
                    // crosses into the next one. Row 0 at 1 bit holds 1, 0, 1, 0, 1 and becomes
                    // 10101000.
                    row[bit / 8] |= uint8_t(value << (8 - bits - bit % 8));
                }
            }
        rows.insert(rows.end(), row.begin(), row.end());
    }
    return rows;
}

// The values wrap modulo 256. Because the factor 29 is odd, no two of the 256 possible indices
// share a red value, so a wrong index shows up. Index 1 gives 32, 242, 121.
std::array<uint8_t, 3> palette_entry(unsigned index)
{
    return {uint8_t(index * 29 + 3), uint8_t(255 - index * 13), uint8_t(index * 71 + 50)};
}

uint8_t palette_alpha(unsigned index)
{
    return uint8_t(index * 53 + 7);
}

struct depth_load
{
    zev::image_freeimage image;
    std::string err;
};

// Standard output is dropped, while the error text is kept for the caller's failure message.
// GoogleTest allows one capture per stream at a time, so both must be ended before another load
// begins one.
depth_load load_depth(const QString& path)
{
    depth_load result;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    result.image.load(path, {});
    testing::internal::GetCapturedStdout();
    result.err = testing::internal::GetCapturedStderr();
    return result;
}

// Red, green, blue, alpha of the pixel as loaded, in the sample scale of the layout.
std::array<unsigned, 4> loaded_pixel(const zev::image_freeimage& image, int x, int y)
{
    if (image.bytes_per_pixel() == 8)
    {
        const auto* words = reinterpret_cast<const uint16_t*>(image.scan_line(y)) + 4 * x;
        return {words[0], words[1], words[2], words[3]};
    }
    // Blue comes first in the 8-bit layout, so the order is turned round: bytes 121, 242, 32, 255
    // are returned as 32, 242, 121, 255.
    const uint8_t* bytes = image.scan_line(y) + 4 * x;
    return {bytes[2], bytes[1], bytes[0], bytes[3]};
}

// Loads the file through the image_unified wrapper, whose load reports success as a bool. The
// tests call it after their pixel checks, as a second way in.
bool loads_as_photo(const QString& path)
{
    zev::image_unified<zev::image_freeimage> photo;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const bool loaded = photo.load(path, true, false, true);
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    return loaded;
}

struct png_case
{
    const char* name;
    int colour_type;
    int bits;
    bool transparency;  // tRNS: palette alphas, or the samples of pixel (2, 0) transparent
};

class LoadDepths : public ::testing::Test
{
protected:
    QTemporaryDir folder;
};

TEST_F(LoadDepths, EveryPngDepthAndColourTypeOpensWithItsPixels)
{
    // The table holds the 15 pairs of type and depth that PNG allows, plus a tRNS variant of the
    // palette, grey and RGB ones. PNG forbids tRNS beside a full alpha channel, so grey_alpha and
    // rgba have no such variant.
    const png_case cases[] = {
        {"grey1", PNG_COLOR_TYPE_GRAY, 1, false},          {"grey2", PNG_COLOR_TYPE_GRAY, 2, false},
        {"grey4", PNG_COLOR_TYPE_GRAY, 4, false},          {"grey8", PNG_COLOR_TYPE_GRAY, 8, false},
        {"grey16", PNG_COLOR_TYPE_GRAY, 16, false},        {"grey_alpha8", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false},
        {"grey_alpha16", PNG_COLOR_TYPE_GRAY_ALPHA, 16, false},
        {"palette1", PNG_COLOR_TYPE_PALETTE, 1, false},    {"palette2", PNG_COLOR_TYPE_PALETTE, 2, false},
        {"palette4", PNG_COLOR_TYPE_PALETTE, 4, false},    {"palette8", PNG_COLOR_TYPE_PALETTE, 8, false},
        {"palette1_trns", PNG_COLOR_TYPE_PALETTE, 1, true}, {"palette2_trns", PNG_COLOR_TYPE_PALETTE, 2, true},
        {"palette4_trns", PNG_COLOR_TYPE_PALETTE, 4, true}, {"palette8_trns", PNG_COLOR_TYPE_PALETTE, 8, true},
        {"rgb8", PNG_COLOR_TYPE_RGB, 8, false},            {"rgb16", PNG_COLOR_TYPE_RGB, 16, false},
        {"rgba8", PNG_COLOR_TYPE_RGB_ALPHA, 8, false},     {"rgba16", PNG_COLOR_TYPE_RGB_ALPHA, 16, false},
        {"grey1_trns", PNG_COLOR_TYPE_GRAY, 1, true},      {"grey2_trns", PNG_COLOR_TYPE_GRAY, 2, true},
        {"grey4_trns", PNG_COLOR_TYPE_GRAY, 4, true},      {"grey8_trns", PNG_COLOR_TYPE_GRAY, 8, true},
        {"grey16_trns", PNG_COLOR_TYPE_GRAY, 16, true},    {"rgb8_trns", PNG_COLOR_TYPE_RGB, 8, true},
        {"rgb16_trns", PNG_COLOR_TYPE_RGB, 16, true},
    };
    for (const png_case& test : cases)
    {
        SCOPED_TRACE(test.name);
        const int channels = channels_of(test.colour_type);
        const bool palette = test.colour_type == PNG_COLOR_TYPE_PALETTE;
        std::vector<uint8_t> entries;
        std::vector<uint16_t> alphas;
        if (palette)
            for (unsigned i = 0; i < (1u << test.bits); ++i)
            {
                const auto entry = palette_entry(i);
                entries.insert(entries.end(), entry.begin(), entry.end());
                if (test.transparency)
                    alphas.push_back(palette_alpha(i));
            }
        else if (test.transparency)
            for (int c = 0; c < channels; ++c)
                alphas.push_back(uint16_t(sample(2, 0, c, test.bits)));
        // Without an alpha channel, the pixels whose samples all equal the
        // tRNS ones are transparent.
        const auto transparent = [&](int x, int y) {
            // In these cases alphas holds one value per palette index or nothing at all, so it
            // can't serve as the per-channel key below. Palette pixels get their expected alpha
            // from palette_alpha instead.
            if (palette || !test.transparency)
                return false;
            // Several pixels can match: in grey1_trns the key is 1, and row 0 with samples 1, 0,
            // 1, 0, 1 has pixels 0, 2 and 4 transparent.
            for (int c = 0; c < channels; ++c)
                if (sample(x, y, c, test.bits) != alphas[c])
                    return false;
            return true;
        };
        const QString path = folder.filePath(QString::fromLatin1(test.name) + ".png");
        image_test::write_png_typed(path, width, height, test.colour_type, test.bits,
                                    packed_rows(channels, test.bits), entries, alphas);

        const depth_load result = load_depth(path);
        // A failed ASSERT leaves the test function, so loaded_pixel doesn't go on to read rows of
        // an image that is empty or has another size.
        ASSERT_TRUE(result.image.is_valid()) << result.err;
        ASSERT_EQ(result.image.width(), width);
        ASSERT_EQ(result.image.height(), height);
        ASSERT_EQ(result.image.bytes_per_pixel(), test.bits == 16 ? 8 : 4);
        const unsigned top = test.bits == 16 ? 0xFFFFu : 0xFFu;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                std::array<unsigned, 4> expected{};
                if (palette)
                {
                    const unsigned index = sample(x, y, 0, test.bits);
                    const auto entry = palette_entry(index);
                    expected = {entry[0], entry[1], entry[2], test.transparency ? palette_alpha(index) : 255u};
                }
                else
                {
                    // Grey of fewer bits is spread over the whole 8-bit range.
                    const unsigned scale = test.bits < 8 ? 255u / ((1u << test.bits) - 1) : 1u;
                    // The scale is 255, 85 or 17 for 1, 2 or 4 bits, each an exact division: in
                    // grey4 the sample 5 becomes 85 and the top sample 15 becomes 255.
                    const unsigned first = sample(x, y, 0, test.bits) * scale;
                    const bool colour = channels >= 3;
                    // Transparency changes the alpha alone, and the colours are expected to
                    // survive: pixel (2, 0) of grey4_trns is 85, 85, 85, 0. With two channels,
                    // sample 1 is the alpha and not green.
                    expected = {first, colour ? sample(x, y, 1, test.bits) : first,
                                colour ? sample(x, y, 2, test.bits) : first,
                                channels == 2    ? sample(x, y, 1, test.bits)
                                : channels == 4  ? sample(x, y, 3, test.bits)
                                : transparent(x, y) ? 0u
                                                 : top};
                }
                EXPECT_EQ(loaded_pixel(result.image, x, y), expected) << "pixel " << x << ", " << y;
            }
        EXPECT_TRUE(loads_as_photo(path));
    }
}

TEST_F(LoadDepths, LowBitTiffsOpenWithTheirPixels)
{
    struct tiff_case
    {
        const char* name;
        int bits;
        bool palette;
    };
    const tiff_case cases[] = {
        {"grey1", 1, false},   {"grey2", 2, false},   {"grey4", 4, false},   {"palette1", 1, true},
        {"palette2", 2, true}, {"palette4", 4, true}, {"palette8", 8, true},
    };
    for (const tiff_case& test : cases)
    {
        SCOPED_TRACE(test.name);
        // 16-bit colour map entries v * 257, which every reader turns into v.
        std::vector<uint16_t> colour_map;
        if (test.palette)
        {
            const unsigned entries = 1u << test.bits;
            // The map is laid out by channel: reds, then greens, then blues. With 2 bits there are
            // 4 entries, so the green of index 1 sits at 1 * 4 + 1 = 5 and holds 242 * 257 =
            // 62194. The largest value, 255 * 257 = 65535, still fits 16 bits.
            colour_map.resize(3 * entries);
            for (unsigned i = 0; i < entries; ++i)
                for (int c = 0; c < 3; ++c)
                    colour_map[c * entries + i] = uint16_t(palette_entry(i)[c] * 257);
        }
        const QString path = folder.filePath(QString::fromLatin1(test.name) + ".tif");
        image_test::write_tiff_one_sample(path, width, height, test.bits, test.palette, packed_rows(1, test.bits),
                                          colour_map);

        const depth_load result = load_depth(path);
        ASSERT_TRUE(result.image.is_valid()) << result.err;
        ASSERT_EQ(result.image.width(), width);
        ASSERT_EQ(result.image.height(), height);
        ASSERT_EQ(result.image.bytes_per_pixel(), 4);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
            {
                const unsigned value = sample(x, y, 0, test.bits);
                std::array<unsigned, 4> expected{};
                if (test.palette)
                {
                    const auto entry = palette_entry(value);
                    expected = {entry[0], entry[1], entry[2], 255u};
                }
                else
                {
                    // Multiplying before dividing keeps the result exact: the 2-bit value 2 gives
                    // 510 / 3 = 170. Sample 0 is expected as black and the top sample as 255.
                    const unsigned grey = value * 255u / ((1u << test.bits) - 1);
                    expected = {grey, grey, grey, 255u};
                }
                EXPECT_EQ(loaded_pixel(result.image, x, y), expected) << "pixel " << x << ", " << y;
            }
        EXPECT_TRUE(loads_as_photo(path));
    }
}
}  // namespace
