/*
 * Compares the CRC-32 and Adler-32 functions with zlib's over random and all-0xFF data, in one
 * call and in pieces. A continued checksum passes the previous result back in, starting from 0 for
 * the CRC and 1 for the Adler-32.
 */
#include "toolkit/core/fast_png.h"

#include <random>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

namespace
{
// The generator's sequence is fixed by the standard, so a seed gives the same bytes on each run
// and platform.
std::vector<uint8_t> random_bytes(size_t size, uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<uint8_t> data(size);
    for (auto& value : data)
        value = static_cast<uint8_t>(random());
    return data;
}

// Sizes around the four-byte steps of the CRC and the 5552-byte blocks of the
// Adler-32, and all-0xFF data, where the Adler sums grow fastest.
TEST(FastPngChecksum, AgreesWithZlib)
{
    const std::vector<uint8_t> data = random_bytes(70000, 1);
    const std::vector<uint8_t> ones(70000, 0xFF);
    for (const auto* source : {&data, &ones})
        for (size_t size : {size_t(0), size_t(1), size_t(3), size_t(4), size_t(5), size_t(7), size_t(5551),
                            size_t(5552), size_t(5553), size_t(11104), size_t(65536), size_t(70000)})
        {
            EXPECT_EQ(zev::fast_png_crc32(source->data(), size), crc32(0, source->data(), static_cast<uInt>(size)))
                << size;
            EXPECT_EQ(zev::fast_png_adler32(source->data(), size), adler32(1, source->data(), static_cast<uInt>(size)))
                << size;
        }
}

TEST(FastPngChecksum, ContinuedCallsAgreeWithZlib)
{
    const std::vector<uint8_t> data = random_bytes(40000, 2);
    // The pieces are 1, 5, 5547, 1, 14446, 19999 and 1 bytes long, so most start off a four-byte
    // boundary.
    const size_t cuts[] = {0, 1, 6, 5553, 5554, 20000, 39999, 40000};
    uint32_t crc = 0;
    uint32_t adler = 1;
    // Given a null pointer, zlib returns the starting values, 0 and 1.
    uLong zlib_crc = crc32(0, nullptr, 0);
    uLong zlib_adler = adler32(0, nullptr, 0);
    for (size_t i = 1; i < std::size(cuts); ++i)
    {
        const uint8_t* piece = data.data() + cuts[i - 1];
        const size_t size = cuts[i] - cuts[i - 1];
        crc = zev::fast_png_crc32(piece, size, crc);
        adler = zev::fast_png_adler32(piece, size, adler);
        zlib_crc = crc32(zlib_crc, piece, static_cast<uInt>(size));
        zlib_adler = adler32(zlib_adler, piece, static_cast<uInt>(size));
        EXPECT_EQ(crc, zlib_crc) << cuts[i];
        EXPECT_EQ(adler, zlib_adler) << cuts[i];
    }
    EXPECT_EQ(crc, zev::fast_png_crc32(data.data(), data.size()));
}

TEST(FastPngChecksum, KnownValuesAndNullData)
{
    const char text[] = "123456789";
    EXPECT_EQ(zev::fast_png_crc32(text, 9), 0xCBF43926u);
    // The low half is 1 plus the nine character codes, 1 + 477 = 478 = 0x01DE.
    EXPECT_EQ(zev::fast_png_adler32(text, 9), 0x091E01DEu);
    EXPECT_EQ(zev::fast_png_adler32(nullptr, 10), 1u);
    // Null data gives 1 whatever the size, and the running value passed in is dropped.
    EXPECT_EQ(zev::fast_png_adler32(nullptr, 0, 0x12345678), 1u);
}
}  // namespace
