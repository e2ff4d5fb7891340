// Compiled twice (see scale_kernel.h): VELTRIM_SIMD_NS is "baseline" or
// "avx2". Every product and sum fits 16 bits, since the weights add up to 256.
#include <cstring>

#include <immintrin.h>

#include "toolkit/image/scale_kernel.h"

namespace zev::scale_kernel
{
namespace VELTRIM_SIMD_NS
{
namespace
{
// A pixel and its right neighbour in 16-bit lanes: one load where the
// neighbour is the next pixel (all but the last column).
inline __m128i pair_at(const uint16_t* mixed, const tap& column)
{
    if (column.second == column.first + 1)
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(mixed + int64_t(column.first) * 4));
    return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(mixed + int64_t(column.first) * 4)),
                              _mm_loadl_epi64(reinterpret_cast<const __m128i*>(mixed + int64_t(column.second) * 4)));
}

inline __m128i weighted_pair(const uint16_t* mixed, const int16_t* weights, const tap* columns, int x, int left)
{
    return _mm_mullo_epi16(pair_at(mixed, columns[x]),
                           _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + int64_t(x - left) * 8)));
}

void one_pixel(const uint16_t* mixed, const int16_t* weights, const tap* columns, unsigned char* out, int x, int left)
{
    const __m128i w = weighted_pair(mixed, weights, columns, x, left);
    const __m128i sum = _mm_srli_epi16(_mm_add_epi16(w, _mm_srli_si128(w, 8)), 8);
    const int packed = _mm_cvtsi128_si32(_mm_packus_epi16(sum, sum));
    std::memcpy(out + int64_t(x) * 4, &packed, 4);
}
}  // namespace

void mix_rows(const unsigned char* top, const unsigned char* bottom, int weight, uint16_t* mixed, int count)
{
    int i = 0;
#if defined(VELTRIM_SIMD_AVX2)
    const __m256i up = _mm256_set1_epi16(static_cast<short>(256 - weight));
    const __m256i down = _mm256_set1_epi16(static_cast<short>(weight));
    for (; i + 16 <= count; i += 16)
    {
        const __m256i t = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(top + i)));
        const __m256i b = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom + i)));
        const __m256i m = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(t, up), _mm256_mullo_epi16(b, down)), 8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(mixed + i), m);
    }
#endif
    const __m128i zero = _mm_setzero_si128();
    const __m128i up8 = _mm_set1_epi16(static_cast<short>(256 - weight));
    const __m128i down8 = _mm_set1_epi16(static_cast<short>(weight));
    for (; i + 8 <= count; i += 8)
    {
        const __m128i t = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(top + i)), zero);
        const __m128i b = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(bottom + i)), zero);
        const __m128i m = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(t, up8), _mm_mullo_epi16(b, down8)), 8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(mixed + i), m);
    }
    for (; i < count; ++i)
        mixed[i] = static_cast<uint16_t>(((256 - weight) * top[i] + weight * bottom[i]) >> 8);
}

void mix_across(const uint16_t* mixed, const int16_t* weights, const tap* columns, unsigned char* out, int left,
                int right)
{
    int x = left;
#if defined(VELTRIM_SIMD_AVX2)
    // Eight result pixels a step: pixels x + 2k in the low lanes, x + 2k + 1
    // in the high ones, put back in order by the final permutation.
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    for (; x + 7 <= right; x += 8)
    {
        __m256i m[4];
        for (int k = 0; k < 4; ++k)
        {
            const int at = x + 2 * k;
            const __m256i pairs = _mm256_inserti128_si256(_mm256_castsi128_si256(pair_at(mixed, columns[at])),
                                                          pair_at(mixed, columns[at + 1]), 1);
            m[k] = _mm256_mullo_epi16(
                pairs, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(weights + int64_t(at - left) * 8)));
        }
        const __m256i s01 = _mm256_srli_epi16(
            _mm256_add_epi16(_mm256_unpacklo_epi64(m[0], m[1]), _mm256_unpackhi_epi64(m[0], m[1])), 8);
        const __m256i s23 = _mm256_srli_epi16(
            _mm256_add_epi16(_mm256_unpacklo_epi64(m[2], m[3]), _mm256_unpackhi_epi64(m[2], m[3])), 8);
        const __m256i bytes = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(s01, s23), order);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + int64_t(x) * 4), bytes);
    }
#endif
    // Four result pixels a step: left and right halves added, shifted and
    // packed together.
    for (; x + 3 <= right; x += 4)
    {
        const __m128i w0 = weighted_pair(mixed, weights, columns, x, left);
        const __m128i w1 = weighted_pair(mixed, weights, columns, x + 1, left);
        const __m128i w2 = weighted_pair(mixed, weights, columns, x + 2, left);
        const __m128i w3 = weighted_pair(mixed, weights, columns, x + 3, left);
        const __m128i s01 = _mm_srli_epi16(_mm_add_epi16(_mm_unpacklo_epi64(w0, w1), _mm_unpackhi_epi64(w0, w1)), 8);
        const __m128i s23 = _mm_srli_epi16(_mm_add_epi16(_mm_unpacklo_epi64(w2, w3), _mm_unpackhi_epi64(w2, w3)), 8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + int64_t(x) * 4), _mm_packus_epi16(s01, s23));
    }
    for (; x <= right; ++x)
        one_pixel(mixed, weights, columns, out, x, left);
}
}  // namespace VELTRIM_SIMD_NS
}  // namespace zev::scale_kernel
