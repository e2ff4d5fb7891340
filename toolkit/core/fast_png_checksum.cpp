/*
 * Computes the two checksums a PNG file needs, CRC-32 and Adler-32, each resumable from an earlier
 * result. The CRC takes four bytes a step through tables built at compile time, then finishes byte
 * by byte. The Adler sums run in blocks with a modulo after each, using SSE2 where the build has
 * it and a scalar loop for the rest; both routes give the same value.
 */
#include "toolkit/core/fast_png.h"

#include <array>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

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
        // Eight shifts, one per bit: n = 128 becomes 1 after seven, and the eighth gives
        // 0xEDB88320.
        uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        tables[0][n] = c;
    }
    // Appending a zero byte shifts the CRC down by eight and folds the dropped byte back in
    // through table 0. Each table needs the one before it, so k counts upwards.
    for (uint32_t n = 0; n < 256; ++n)
        for (int k = 1; k < 4; ++k)
            tables[k][n] = (tables[k - 1][n] >> 8) ^ tables[0][tables[k - 1][n] & 0xFF];
    return tables;
}

constexpr crc_tables crc_table = make_crc_tables();

// memcpy allows an unaligned p; the swap keeps the first byte in the low bits on big-endian
// machines.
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
    // The inversion here undoes the one on return, so a CRC passed back in continues as if the
    // data were one piece.
    uint32_t c = ~crc;
    for (; length >= 4; length -= 4, p += 4)
    {
        c ^= load_le32(p);
        // The low byte came first and has three bytes after it, hence table 3; the top byte has
        // none, hence table 0.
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
    // 5552 is 347 times 16, so a full block leaves nothing for the scalar loop under SSE2.
    constexpr size_t block = 5552;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    uint32_t a = adler & 0xFFFF;
    uint32_t b = adler >> 16;
    while (length > 0)
    {
        size_t n = length < block ? length : block;
        length -= n;
#ifdef __SSE2__
        // Sixteen bytes a step: a gains their sum; b gains 16 times the a
        // before the step plus the bytes weighted 16, 15, ..., 1.
        if (n >= 16)
        {
            const size_t steps = n / 16;
            const __m128i zero = _mm_setzero_si128();
            const __m128i weights_low = _mm_setr_epi16(16, 15, 14, 13, 12, 11, 10, 9);
            const __m128i weights_high = _mm_setr_epi16(8, 7, 6, 5, 4, 3, 2, 1);
            __m128i sum = zero;           // byte sums, two 64-bit lanes
            __m128i sum_before = zero;    // the byte sums before each step, added up
            __m128i weighted = zero;      // four 32-bit lanes
            for (size_t i = 0; i < steps; ++i, p += 16)
            {
                const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
                // Must come before sum takes in this step's bytes, as it collects the growth of a
                // up to the step.
                sum_before = _mm_add_epi32(sum_before, sum);
                sum = _mm_add_epi32(sum, _mm_sad_epu8(bytes, zero));
                weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpacklo_epi8(bytes, zero), weights_low));
                weighted = _mm_add_epi32(weighted, _mm_madd_epi16(_mm_unpackhi_epi8(bytes, zero), weights_high));
            }
            uint32_t lanes[4];
            _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), sum);
            // _mm_sad_epu8 leaves its two totals in lanes 0 and 2.
            const uint64_t byte_sum = uint64_t(lanes[0]) + lanes[2];
            _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), sum_before);
            const uint64_t before = uint64_t(lanes[0]) + lanes[2];
            _mm_storeu_si128(reinterpret_cast<__m128i*>(lanes), weighted);
            const uint64_t weighted_sum = uint64_t(lanes[0]) + lanes[1] + lanes[2] + lanes[3];
            // b is worked out first because it needs a from before the block. Sixteen bytes of 1
            // from a = 1, b = 0 give b = 16 + 0 + 136 = 152 and a = 17.
            b = static_cast<uint32_t>((b + uint64_t(steps) * 16 * a + 16 * before + weighted_sum) % modulus);
            a = static_cast<uint32_t>((a + byte_sum) % modulus);
            n -= steps * 16;
        }
#endif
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
