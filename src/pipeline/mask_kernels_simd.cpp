// Compiled twice by veltrim_add_twin_build: VELTRIM_SIMD_NS is "baseline" or
// "avx2"; 16 or 32 bytes per step.
#include <immintrin.h>

#include "src/pipeline/mask_kernels.h"
#include "src/pipeline/mask_offset.h"

namespace vel::mask_kernels
{
namespace VELTRIM_SIMD_NS
{
// In 16-bit lanes: m + 2v - 255, packed back with unsigned saturation (the
// clamp to 0..255), and m kept where v is the neutral 127.
void merge_offset_row(unsigned char* mask, const unsigned char* offsets, int64_t count)
{
    // i carries over from the vector loop to the byte loop, so no byte is merged twice, which
    // would move it twice.
    int64_t i = 0;
#if defined(VELTRIM_SIMD_AVX2)
    const __m256i zero = _mm256_setzero_si256();
    const __m256i bias = _mm256_set1_epi16(255);
    const __m256i neutral = _mm256_set1_epi8(static_cast<char>(plane_untouched));
    for (; i + 32 <= count; i += 32)
    {
        // The loads are unaligned because a band may begin at any column of the row.
        const __m256i m = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(mask + i));
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(offsets + i));
        // Unpacking and packing both work within 128-bit lanes, so the bytes
        // come back in their order.
        const __m256i low = _mm256_sub_epi16(
            _mm256_add_epi16(_mm256_unpacklo_epi8(m, zero), _mm256_slli_epi16(_mm256_unpacklo_epi8(v, zero), 1)),
            bias);
        // The results run from -255 (m and v both 0) to 510 (both 255), more than a byte holds but
        // well within a signed 16-bit lane.
        const __m256i high = _mm256_sub_epi16(
            _mm256_add_epi16(_mm256_unpackhi_epi8(m, zero), _mm256_slli_epi16(_mm256_unpackhi_epi8(v, zero), 1)),
            bias);
        // m 200 with v 200 gives 345 and packs to 255; m 100 with v 50 gives -55 and packs to 0.
        const __m256i moved = _mm256_packus_epi16(low, high);
        // For v 127 the formula alone would give m - 1 (254 - 255), so these bytes are marked to
        // take the old m.
        const __m256i keep = _mm256_cmpeq_epi8(v, neutral);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(mask + i), _mm256_blendv_epi8(moved, m, keep));
    }
#else
    const __m128i zero = _mm_setzero_si128();
    const __m128i bias = _mm_set1_epi16(255);
    const __m128i neutral = _mm_set1_epi8(static_cast<char>(plane_untouched));
    for (; i + 16 <= count; i += 16)
    {
        const __m128i m = _mm_loadu_si128(reinterpret_cast<const __m128i*>(mask + i));
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(offsets + i));
        const __m128i low =
            _mm_sub_epi16(_mm_add_epi16(_mm_unpacklo_epi8(m, zero), _mm_slli_epi16(_mm_unpacklo_epi8(v, zero), 1)),
                          bias);
        const __m128i high =
            _mm_sub_epi16(_mm_add_epi16(_mm_unpackhi_epi8(m, zero), _mm_slli_epi16(_mm_unpackhi_epi8(v, zero), 1)),
                          bias);
        const __m128i moved = _mm_packus_epi16(low, high);
        const __m128i keep = _mm_cmpeq_epi8(v, neutral);
        // SSE2 has no byte blend, so the bits of keep choose: m where they are ones, moved where
        // they are zeros.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(mask + i),
                         _mm_or_si128(_mm_and_si128(keep, m), _mm_andnot_si128(keep, moved)));
    }
#endif
    // The bytes left after the last full vector, or all of a shorter row, take the scalar form of
    // the same rule: of 70 bytes AVX2 merges 64 and leaves 6 here.
    for (; i < count; ++i)
        mask[i] = offset_merged(mask[i], offsets[i]);
}
// A vector whose bytes all lie in the table's flat ends is mapped by two
// compares; any other goes byte by byte through the table.
void lookup_row(unsigned char* target, const unsigned char* source, int64_t count, const byte_table& table)
{
    const unsigned char* values = table.values.data();
    int64_t i = 0;
#if defined(VELTRIM_SIMD_AVX2)
    const __m256i head_end = _mm256_set1_epi8(static_cast<char>(table.head_end));
    const __m256i tail_start = _mm256_set1_epi8(static_cast<char>(table.tail_start));
    const __m256i head_value = _mm256_set1_epi8(static_cast<char>(values[0]));
    const __m256i tail_value = _mm256_set1_epi8(static_cast<char>(values[255]));
    for (; i + 32 <= count; i += 32)
    {
        const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(source + i));
        // AVX2 compares bytes only as signed, so b <= head_end is tested as min(b, head_end) == b,
        // and b >= tail_start as max(b, tail_start) == b. With ends 50 and 200, byte 30 is in the
        // head, 220 in the tail and 120 in neither.
        const __m256i head = _mm256_cmpeq_epi8(_mm256_min_epu8(bytes, head_end), bytes);
        const __m256i tail = _mm256_cmpeq_epi8(_mm256_max_epu8(bytes, tail_start), bytes);
        // -1 means all 32 bits are set: every byte lies in one of the flat ends.
        if (_mm256_movemask_epi8(_mm256_or_si256(head, tail)) == -1)
        {
            // A byte not in the head must be in the tail here. One in both, as in a constant
            // table, has the same value either way.
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(target + i), _mm256_blendv_epi8(tail_value, head_value, head));
            continue;
        }
        // A single byte between the ends sends all 32 through the table, which holds the flat
        // values too.
        for (int64_t k = i; k < i + 32; ++k)
            target[k] = values[source[k]];
    }
#else
    const __m128i head_end = _mm_set1_epi8(static_cast<char>(table.head_end));
    const __m128i tail_start = _mm_set1_epi8(static_cast<char>(table.tail_start));
    const __m128i head_value = _mm_set1_epi8(static_cast<char>(values[0]));
    const __m128i tail_value = _mm_set1_epi8(static_cast<char>(values[255]));
    for (; i + 16 <= count; i += 16)
    {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i));
        const __m128i head = _mm_cmpeq_epi8(_mm_min_epu8(bytes, head_end), bytes);
        const __m128i tail = _mm_cmpeq_epi8(_mm_max_epu8(bytes, tail_start), bytes);
        // The 128-bit movemask fills only the low 16 bits, so a fully flat vector reads 0xFFFF and
        // not -1.
        if (_mm_movemask_epi8(_mm_or_si128(head, tail)) == 0xFFFF)
        {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(target + i),
                             _mm_or_si128(_mm_and_si128(head, head_value), _mm_andnot_si128(head, tail_value)));
            continue;
        }
        for (int64_t k = i; k < i + 16; ++k)
            target[k] = values[source[k]];
    }
#endif
    // Fewer bytes than a vector holds remain, so a vector load here would read past count.
    for (; i < count; ++i)
        target[i] = values[source[i]];
}
}  // namespace VELTRIM_SIMD_NS
}  // namespace vel::mask_kernels
