// Helpers of the twin-built kernels (*_simd.cpp), private to this folder.
// Everything here has internal linkage inside the build's own namespace, so
// the baseline and the AVX2 compilation never share a function.
//
// A "group" is the run of bytes one vector register holds: 16 in the
// baseline build, 32 in the AVX2 build. Sums are kept as 32-bit integers,
// four registers per group of bytes.
#pragma once

#include <immintrin.h>

#include <cstdint>

#include "toolkit/filters/filter_kernels_impl.h"

namespace zev::filter_kernels::VELTRIM_SIMD_NS
{
namespace
{
// ---- scalar ----

// The processor's rounding of a float to int: nearest, ties to even, as the
// vector conversions round. Out-of-range values give INT32_MIN in both.
inline int round_to_int(float value)
{
    return _mm_cvtss_si32(_mm_set_ss(value));
}

inline unsigned char clamp_byte(int value)
{
    return static_cast<unsigned char>(value < 0 ? 0 : value > 255 ? 255 : value);
}

// Position p + r (or p - r) of a line of n samples, clamped to the line,
// without overflowing for large radii.
inline int ahead(int p, int r, int n)
{
    return p < n - r ? p + r : n - 1;
}
inline int behind(int p, int r)
{
    return p > r ? p - r : 0;
}

// The sum of sample(clamp(k)) for k = -r .. r - 1: the running window sum
// before the first position, without walking positions beyond the line.
// Fits in 32 bits for samples up to 255 and radii up to max_filter_radius.
template <typename Sample>
inline int32_t initial_sum(int n, int r, Sample sample)
{
    int32_t sum = r * sample(0);
    const int direct = r < n ? r : n;
    for (int k = 0; k < direct; ++k)
        sum += sample(k);
    if (r > n)
        sum += (r - n) * sample(n - 1);
    return sum;
}

// The sliding window along a line: out(p, S) for p = 0 .. n - 1, where S is
// the sum of sample(clamp(p + i)) for i = -r .. r.
template <typename Sample, typename Out>
inline void slide(int n, int r, Sample sample, Out out)
{
    int32_t sum = initial_sum(n, r, sample);
    for (int p = 0; p < n; ++p)
    {
        sum += sample(ahead(p, r, n));
        out(p, sum);
        sum -= sample(behind(p, r));
    }
}

// ---- vectors ----

#if defined(VELTRIM_SIMD_AVX2)
using vint = __m256i;
using vfloat = __m256;
constexpr int lanes = 8;

inline vint load(const void* p) { return _mm256_loadu_si256(static_cast<const __m256i*>(p)); }
inline void store(void* p, vint v) { _mm256_storeu_si256(static_cast<__m256i*>(p), v); }
inline vint zero() { return _mm256_setzero_si256(); }
inline vint set1(int32_t v) { return _mm256_set1_epi32(v); }
inline vint set1_bytes(char v) { return _mm256_set1_epi8(v); }
inline vint add(vint a, vint b) { return _mm256_add_epi32(a, b); }
inline vint sub(vint a, vint b) { return _mm256_sub_epi32(a, b); }
inline vint and_(vint a, vint b) { return _mm256_and_si256(a, b); }
inline vint andnot(vint a, vint b) { return _mm256_andnot_si256(a, b); }
inline vint or_(vint a, vint b) { return _mm256_or_si256(a, b); }
inline vint eq_bytes(vint a, vint b) { return _mm256_cmpeq_epi8(a, b); }
inline vint eq32(vint a, vint b) { return _mm256_cmpeq_epi32(a, b); }
inline vint shr32(vint a, int n) { return _mm256_srli_epi32(a, n); }
inline vint shl32(vint a, int n) { return _mm256_slli_epi32(a, n); }
inline vint subs_bytes(vint a, vint b) { return _mm256_subs_epu8(a, b); }
inline vint clamp_0_255(vint v) { return _mm256_min_epi32(_mm256_max_epi32(v, zero()), set1(255)); }
inline vfloat to_float(vint v) { return _mm256_cvtepi32_ps(v); }
inline vfloat fset1(float v) { return _mm256_set1_ps(v); }
inline vfloat fmul(vfloat a, vfloat b) { return _mm256_mul_ps(a, b); }
inline vfloat fsub(vfloat a, vfloat b) { return _mm256_sub_ps(a, b); }
inline vfloat fmin(vfloat a, vfloat b) { return _mm256_min_ps(a, b); }
inline vint round_int(vfloat v) { return _mm256_cvtps_epi32(v); }
inline vint truncate_int(vfloat v) { return _mm256_cvttps_epi32(v); }

// 32 bytes as 32-bit values, part[j] holding bytes 8j .. 8j + 7.
struct wide
{
    vint part[4];
};
inline wide widen(vint bytes)
{
    const __m128i low = _mm256_castsi256_si128(bytes);
    const __m128i high = _mm256_extracti128_si256(bytes, 1);
    return {{_mm256_cvtepu8_epi32(low), _mm256_cvtepu8_epi32(_mm_srli_si128(low, 8)), _mm256_cvtepu8_epi32(high),
             _mm256_cvtepu8_epi32(_mm_srli_si128(high, 8))}};
}
// Back to 32 bytes, each value saturated to 0 .. 255.
inline vint narrow(const wide& w)
{
    const vint packed = _mm256_packus_epi16(_mm256_packs_epi32(w.part[0], w.part[1]),
                                            _mm256_packs_epi32(w.part[2], w.part[3]));
    // The packs work within 128-bit lanes; put the four-byte runs back in order.
    return _mm256_permutevar8x32_epi32(packed, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
}
#else
using vint = __m128i;
using vfloat = __m128;
constexpr int lanes = 4;

inline vint load(const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); }
inline void store(void* p, vint v) { _mm_storeu_si128(static_cast<__m128i*>(p), v); }
inline vint zero() { return _mm_setzero_si128(); }
inline vint set1(int32_t v) { return _mm_set1_epi32(v); }
inline vint set1_bytes(char v) { return _mm_set1_epi8(v); }
inline vint add(vint a, vint b) { return _mm_add_epi32(a, b); }
inline vint sub(vint a, vint b) { return _mm_sub_epi32(a, b); }
inline vint and_(vint a, vint b) { return _mm_and_si128(a, b); }
inline vint andnot(vint a, vint b) { return _mm_andnot_si128(a, b); }
inline vint or_(vint a, vint b) { return _mm_or_si128(a, b); }
inline vint eq_bytes(vint a, vint b) { return _mm_cmpeq_epi8(a, b); }
inline vint eq32(vint a, vint b) { return _mm_cmpeq_epi32(a, b); }
inline vint shr32(vint a, int n) { return _mm_srli_epi32(a, n); }
inline vint shl32(vint a, int n) { return _mm_slli_epi32(a, n); }
inline vint subs_bytes(vint a, vint b) { return _mm_subs_epu8(a, b); }
inline vint clamp_0_255(vint v)
{
    // SSE2 has no 32-bit min and max.
    v = _mm_and_si128(v, _mm_cmpgt_epi32(v, zero()));
    const vint above = _mm_cmpgt_epi32(v, set1(255));
    return _mm_or_si128(_mm_andnot_si128(above, v), _mm_and_si128(above, set1(255)));
}
inline vfloat to_float(vint v) { return _mm_cvtepi32_ps(v); }
inline vfloat fset1(float v) { return _mm_set1_ps(v); }
inline vfloat fmul(vfloat a, vfloat b) { return _mm_mul_ps(a, b); }
inline vfloat fsub(vfloat a, vfloat b) { return _mm_sub_ps(a, b); }
inline vfloat fmin(vfloat a, vfloat b) { return _mm_min_ps(a, b); }
inline vint round_int(vfloat v) { return _mm_cvtps_epi32(v); }
inline vint truncate_int(vfloat v) { return _mm_cvttps_epi32(v); }

// 16 bytes as 32-bit values, part[j] holding bytes 4j .. 4j + 3.
struct wide
{
    vint part[4];
};
inline wide widen(vint bytes)
{
    const vint low = _mm_unpacklo_epi8(bytes, zero());
    const vint high = _mm_unpackhi_epi8(bytes, zero());
    return {{_mm_unpacklo_epi16(low, zero()), _mm_unpackhi_epi16(low, zero()), _mm_unpacklo_epi16(high, zero()),
             _mm_unpackhi_epi16(high, zero())}};
}
// Back to 16 bytes, each value saturated to 0 .. 255.
inline vint narrow(const wide& w)
{
    return _mm_packus_epi16(_mm_packs_epi32(w.part[0], w.part[1]), _mm_packs_epi32(w.part[2], w.part[3]));
}
#endif

constexpr int group_bytes = 4 * lanes;

inline wide add(const wide& a, const wide& b)
{
    return {{add(a.part[0], b.part[0]), add(a.part[1], b.part[1]), add(a.part[2], b.part[2]),
             add(a.part[3], b.part[3])}};
}
inline wide sub(const wide& a, const wide& b)
{
    return {{sub(a.part[0], b.part[0]), sub(a.part[1], b.part[1]), sub(a.part[2], b.part[2]),
             sub(a.part[3], b.part[3])}};
}

// The starting window sums of group_bytes neighbouring byte columns that begin
// at byte offset column, over the rows of a plane; transform maps each byte
// to the value summed.
template <typename Transform>
inline wide initial_column_sums(const plane& source, int column, int r, Transform transform)
{
    alignas(32) int32_t sums[group_bytes];
    for (int i = 0; i < group_bytes; ++i)
        sums[i] = initial_sum(source.height, r, [&](int y) { return transform(source.row(y)[column + i]); });
    wide result;
    for (int j = 0; j < 4; ++j)
        result.part[j] = load(sums + j * lanes);
    return result;
}
}  // namespace
}  // namespace zev::filter_kernels::VELTRIM_SIMD_NS
