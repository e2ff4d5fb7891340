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
inline __m128i pair_at(const unsigned char* mixed, const tap& column)
{
    const __m128i zero = _mm_setzero_si128();
    // The eight bytes from the first neighbour on are both pixels, so lanes 0-3 hold the first
    // one's channels and lanes 4-7 the second's, the order in which weights holds its factors.
    if (column.second == column.first + 1)
        return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(mixed + int64_t(column.first) * 4)),
                                 zero);
    // Neighbours that are not side by side are fetched four bytes each and joined into the same
    // lane order; memcpy does this without needing the row to be aligned for int.
    int first, second;
    std::memcpy(&first, mixed + int64_t(column.first) * 4, 4);
    std::memcpy(&second, mixed + int64_t(column.second) * 4, 4);
    return _mm_unpacklo_epi8(_mm_unpacklo_epi32(_mm_cvtsi32_si128(first), _mm_cvtsi32_si128(second)), zero);
}

// columns is indexed by the pixel's place in the row, but weights from left on: with left 10,
// pixel 12 uses columns[12] and the eight weights from index 16.
inline __m128i weighted_pair(const unsigned char* mixed, const int16_t* weights, const tap* columns, int x, int left)
{
    return _mm_mullo_epi16(pair_at(mixed, columns[x]),
                           _mm_loadu_si128(reinterpret_cast<const __m128i*>(weights + int64_t(x - left) * 8)));
}

void one_pixel(const unsigned char* mixed, const int16_t* weights, const tap* columns, unsigned char* out, int x,
               int left)
{
    const __m128i w = weighted_pair(mixed, weights, columns, x, left);
    // Moving the register down by eight bytes lays the second neighbour's products over the
    // first's. With channels 100 and 200 and weight 64 the sum is 192 * 100 + 64 * 200 = 32000,
    // and 32000 >> 8 is 125. The shift has to be the logical one: a sum can reach 256 * 255 =
    // 65280, which is negative as a signed lane.
    const __m128i sum = _mm_srli_epi16(_mm_add_epi16(w, _mm_srli_si128(w, 8)), 8);
    // Only the low four bytes are the pixel; the upper lanes of the sum hold the second
    // neighbour's products alone and are dropped here.
    const int packed = _mm_cvtsi128_si32(_mm_packus_epi16(sum, sum));
    std::memcpy(out + int64_t(x) * 4, &packed, 4);
}

// Four result pixels: left and right halves added, shifted and packed together.
inline void four_pixels(const unsigned char* mixed, const int16_t* weights, const tap* columns, unsigned char* out,
                        int x, int left)
{
    const __m128i w0 = weighted_pair(mixed, weights, columns, x, left);
    const __m128i w1 = weighted_pair(mixed, weights, columns, x + 1, left);
    const __m128i w2 = weighted_pair(mixed, weights, columns, x + 2, left);
    const __m128i w3 = weighted_pair(mixed, weights, columns, x + 3, left);
    // The low halves are two pixels' first-neighbour products and the high halves their
    // second-neighbour products, so one addition finishes both pixels.
    const __m128i s01 = _mm_srli_epi16(_mm_add_epi16(_mm_unpacklo_epi64(w0, w1), _mm_unpackhi_epi64(w0, w1)), 8);
    const __m128i s23 = _mm_srli_epi16(_mm_add_epi16(_mm_unpacklo_epi64(w2, w3), _mm_unpackhi_epi64(w2, w3)), 8);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + int64_t(x) * 4), _mm_packus_epi16(s01, s23));
}

#if defined(VELTRIM_SIMD_AVX2)
// Eight result pixels of one group: both neighbours of every pixel picked
// from the eight source pixels at base by one permutation each.
inline void eight_pixels(const unsigned char* mixed, const across_group& group, unsigned char* out)
{
    // This reads 32 bytes from base on, whichever offsets the group uses, so all of them must be
    // readable even where they run past the row's last pixel.
    const __m256i source = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(mixed + int64_t(group.base) * 4));
    const __m256i first =
        _mm256_permutevar8x32_epi32(source, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(group.first)));
    const __m256i second =
        _mm256_permutevar8x32_epi32(source, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(group.second)));
    const __m256i zero = _mm256_setzero_si256();
    // A group stores only the second neighbour's weight; the first one's is worked out here as 256
    // less it.
    const __m256i whole = _mm256_set1_epi16(256);
    const __m256i take_low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(group.weight));
    const __m256i take_high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(group.weight + 16));
    // Unpacking works within each 128-bit half, so low gets pixels 0, 1, 4, 5 and high gets 2, 3,
    // 6, 7. With weights in plain pixel order, pixels 4 and 5 would be blended by those of 2 and
    // 3.
    const __m256i low = _mm256_srli_epi16(
        _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpacklo_epi8(first, zero), _mm256_sub_epi16(whole, take_low)),
                         _mm256_mullo_epi16(_mm256_unpacklo_epi8(second, zero), take_low)),
        8);
    const __m256i high = _mm256_srli_epi16(
        _mm256_add_epi16(_mm256_mullo_epi16(_mm256_unpackhi_epi8(first, zero), _mm256_sub_epi16(whole, take_high)),
                         _mm256_mullo_epi16(_mm256_unpackhi_epi8(second, zero), take_high)),
        8);
    // Packing within each 128-bit lane puts pixels 0-3 and 4-7 back in order.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_packus_epi16(low, high));
}
#endif
}  // namespace

// count is in bytes, not pixels. The loops run from the widest step to single bytes and share i,
// so nothing is written past count: 100 bytes are three steps of 32 and four single bytes with
// AVX2, or six steps of 16 and four single bytes with SSE2. A weight of 0 gives top unchanged, as
// 256 * top >> 8 is top.
void mix_rows(const unsigned char* top, const unsigned char* bottom, int weight, unsigned char* mixed, int count)
{
    int i = 0;
#if defined(VELTRIM_SIMD_AVX2)
    const __m256i up = _mm256_set1_epi16(static_cast<short>(256 - weight));
    const __m256i down = _mm256_set1_epi16(static_cast<short>(weight));
    for (; i + 32 <= count; i += 32)
    {
        __m256i m[2];
        for (int k = 0; k < 2; ++k)
        {
            const __m256i t =
                _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(top + i + 16 * k)));
            const __m256i b =
                _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom + i + 16 * k)));
            m[k] = _mm256_srli_epi16(_mm256_add_epi16(_mm256_mullo_epi16(t, up), _mm256_mullo_epi16(b, down)), 8);
        }
        // Packing interleaves the halves of m[0] and m[1]; 0xD8 takes the 64-bit quarters in the
        // order 0, 2, 1, 3, which puts the 32 bytes back in sequence.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(mixed + i),
                            _mm256_permute4x64_epi64(_mm256_packus_epi16(m[0], m[1]), 0xD8));
    }
#endif
    const __m128i zero = _mm_setzero_si128();
    const __m128i up8 = _mm_set1_epi16(static_cast<short>(256 - weight));
    const __m128i down8 = _mm_set1_epi16(static_cast<short>(weight));
    for (; i + 16 <= count; i += 16)
    {
        const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom + i));
        const __m128i low = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(t, zero), up8),
                                                         _mm_mullo_epi16(_mm_unpacklo_epi8(b, zero), down8)),
                                           8);
        const __m128i high = _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(t, zero), up8),
                                                          _mm_mullo_epi16(_mm_unpackhi_epi8(b, zero), down8)),
                                            8);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(mixed + i), _mm_packus_epi16(low, high));
    }
    for (; i < count; ++i)
        mixed[i] = static_cast<unsigned char>(((256 - weight) * top[i] + weight * bottom[i]) >> 8);
}

// right is included, and out is the start of the row, not the place of left. For left 5 and right
// 15, pixels 5-12 go by eight or by fours and 13-15 one at a time; with right below left nothing
// is written.
void mix_across(const unsigned char* mixed, const int16_t* weights, const across_group* groups, const tap* columns,
                unsigned char* out, int left, int right)
{
    int x = left;
#if defined(VELTRIM_SIMD_AVX2)
    if (groups != nullptr)
        for (; x + 7 <= right; x += 8)
        {
            // Groups are counted from left, not from the row's start, so they must have been built
            // for this same left.
            const across_group& group = groups[(x - left) / 8];
            if (group.base >= 0)
            {
                eight_pixels(mixed, group, out + int64_t(x) * 4);
                continue;
            }
            // The general way takes the same eight pixels in two halves, so x still advances by
            // eight and stays in step with groups.
            four_pixels(mixed, weights, columns, out, x, left);
            four_pixels(mixed, weights, columns, out, x + 4, left);
        }
#else
    (void)groups;
#endif
    for (; x + 3 <= right; x += 4)
        four_pixels(mixed, weights, columns, out, x, left);
    for (; x <= right; ++x)
        one_pixel(mixed, weights, columns, out, x, left);
}
}  // namespace VELTRIM_SIMD_NS
}  // namespace zev::scale_kernel
