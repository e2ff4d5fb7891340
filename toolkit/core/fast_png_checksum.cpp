#include "toolkit/core/fast_png.h"

#include <array>
#include <cstring>

namespace zev
{
namespace
{
// Slicing by four: table k gives the CRC of a byte followed by k zero bytes.
using crc_tables = std::array<std::array<uint32_t, 256>, 4>;

constexpr crc_tables make_crc_tables()
{
    crc_tables tables{};
    for (uint32_t n = 0; n < 256; ++n)
    {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        tables[0][n] = c;
    }
    for (uint32_t n = 0; n < 256; ++n)
        for (int k = 1; k < 4; ++k)
            tables[k][n] = (tables[k - 1][n] >> 8) ^ tables[0][tables[k - 1][n] & 0xFF];
    return tables;
}

constexpr crc_tables crc_table = make_crc_tables();

uint32_t load_le32(const uint8_t* p)
{
    uint32_t value;
    std::memcpy(&value, p, 4);
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    value = __builtin_bswap32(value);
#endif
    return value;
}
}  // namespace

uint32_t fast_png_crc32(const void* data, size_t length, uint32_t crc)
{
    if (!data)
        return 0;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    uint32_t c = ~crc;
    for (; length >= 4; length -= 4, p += 4)
    {
        c ^= load_le32(p);
        c = crc_table[3][c & 0xFF] ^ crc_table[2][(c >> 8) & 0xFF] ^ crc_table[1][(c >> 16) & 0xFF] ^
            crc_table[0][c >> 24];
    }
    for (; length > 0; --length)
        c = crc_table[0][(c ^ *p++) & 0xFF] ^ (c >> 8);
    return ~c;
}

uint32_t fast_png_adler32(const void* data, size_t length, uint32_t adler)
{
    if (!data)
        return 1;
    // 5552 is the largest block after which the sums cannot overflow 32 bits
    // before the modulo is taken.
    constexpr uint32_t modulus = 65521;
    constexpr size_t block = 5552;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    uint32_t a = adler & 0xFFFF;
    uint32_t b = adler >> 16;
    while (length > 0)
    {
        size_t n = length < block ? length : block;
        length -= n;
        for (; n >= 8; n -= 8, p += 8)
        {
            a += p[0]; b += a;
            a += p[1]; b += a;
            a += p[2]; b += a;
            a += p[3]; b += a;
            a += p[4]; b += a;
            a += p[5]; b += a;
            a += p[6]; b += a;
            a += p[7]; b += a;
        }
        for (; n > 0; --n)
        {
            a += *p++;
            b += a;
        }
        a %= modulus;
        b %= modulus;
    }
    return (b << 16) | a;
}
}  // namespace zev
