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

// The positions x .. n - 1 of slide_positions below, for a walk that has
// done the positions before x (x >= r + 1 or x = n) another way.
template <typename Step>
inline void slide_positions_from(int x, int n, int r, Step step)
{
    const int middle_end = n - r;
    for (int p = x; p < middle_end; ++p)
        step(p, p + r, p - r);
    for (int p = middle_end > x ? middle_end : x; p < n; ++p)
        step(p, n - 1, behind(p, r));
}

// Walks the positions p = 0 .. n - 1 of a line in order and calls
// step(p, entering, leaving) with the clamped positions p + r and p - r. The
// middle of the line, where neither is clamped, runs in a loop of its own.
template <typename Step>
inline void slide_positions(int n, int r, Step step)
{
    const int lead = r + 1 < n ? r + 1 : n;
    for (int p = 0; p < lead; ++p)
        step(p, ahead(p, r, n), 0);
    slide_positions_from(lead, n, r, step);
}

// The sliding window along a line: out(p, S) for p = 0 .. n - 1, where S is
// the sum of sample(clamp(p + i)) for i = -r .. r.
template <typename Sample, typename Out>
inline void slide(int n, int r, Sample sample, Out out)
{
    int32_t sum = initial_sum(n, r, sample);
    slide_positions(n, r, [&](int p, int entering, int leaving) {
        sum += sample(entering);
        out(p, sum);
        sum -= sample(leaving);
    });
}

// ---- vectors ----

// Four bytes from at (any alignment) as four 32-bit values.
inline __m128i load_four_bytes(const unsigned char* at)
{
    int32_t bytes;
    __builtin_memcpy(&bytes, at, 4);
    const __m128i zero = _mm_setzero_si128();
    return _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(bytes), zero), zero);
}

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
// Transposes 8 x 8 32-bit values: in[i] is row i, out[k] column k.
inline void transpose_8x8_dwords(const __m256i in[8], __m256i out[8])
{
    __m256i t[8], u[8];
    #pragma GCC unroll 8
    for (int i = 0; i < 8; i += 2)
    {
        t[i] = _mm256_unpacklo_epi32(in[i], in[i + 1]);
        t[i + 1] = _mm256_unpackhi_epi32(in[i], in[i + 1]);
    }
    #pragma GCC unroll 8
    for (int i = 0; i < 8; i += 4)
    {
        u[i] = _mm256_unpacklo_epi64(t[i], t[i + 2]);
        u[i + 1] = _mm256_unpackhi_epi64(t[i], t[i + 2]);
        u[i + 2] = _mm256_unpacklo_epi64(t[i + 1], t[i + 3]);
        u[i + 3] = _mm256_unpackhi_epi64(t[i + 1], t[i + 3]);
    }
    #pragma GCC unroll 8
    for (int k = 0; k < 4; ++k)
    {
        out[k] = _mm256_permute2x128_si256(u[k], u[k + 4], 0x20);
        out[k + 4] = _mm256_permute2x128_si256(u[k], u[k + 4], 0x31);
    }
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

inline wide load_wide(const int32_t* at)
{
    return {{load(at), load(at + lanes), load(at + 2 * lanes), load(at + 3 * lanes)}};
}
inline void store_wide(int32_t* at, const wide& w)
{
    store(at, w.part[0]);
    store(at + lanes, w.part[1]);
    store(at + 2 * lanes, w.part[2]);
    store(at + 3 * lanes, w.part[3]);
}

// f applied to each of the four registers, written out so that the compiler
// keeps them in registers (a loop over the array would go through memory).
template <typename F>
inline wide map(const wide& w, F f)
{
    return {{f(w.part[0]), f(w.part[1]), f(w.part[2]), f(w.part[3])}};
}
// f(j) for j = 0 .. 3, written out likewise.
template <typename F>
inline wide generate(F f)
{
    return {{f(0), f(1), f(2), f(3)}};
}
template <typename F>
inline void for_each_part(F f)
{
    f(0);
    f(1);
    f(2);
    f(3);
}

// The vertical sliding window of a column pass: for every column of
// first .. last (a column being unit bytes wide) and every row y, the sum S
// of value(sample) over rows clamp(y - r) .. clamp(y + r) of source; the
// results go to the same columns of target.
//
// The columns are taken in chunks, and each chunk row by row with one running
// sum per column, so memory is read along rows (a column-by-column walk would
// touch a new page on every row). Per row and chunk, whole groups of
// group_bytes columns go through the vector path:
//   group(row pointer) -> wide: the values of the group's columns,
//   emit_group(y, column, sums) with the group's sums as a wide,
// and the rest of the chunk through the scalar path:
//   value(row pointer) -> int32_t: the value of one column,
//   emit_one(y, column, sum).
template <int unit, typename Group, typename Value, typename EmitGroup, typename Emit>
inline void column_window(const pixel_rows& source, const pixel_rows& target, int r, int first, int last, Group group,
                          Value value, EmitGroup emit_group, Emit emit_one)
{
    // Runs shorter than a page (narrow column bands) defeat the hardware
    // prefetcher; fetch the rows a few steps ahead by hand.
    constexpr int prefetch_rows = 6;
    // A chunk's run of a row is a whole page (4096 bytes), long enough for
    // the hardware prefetcher to fetch it ahead; the sums (up to 16 KB) stay
    // in the first-level cache.
    constexpr int chunk = 4096 / unit;
    static_assert(chunk % group_bytes == 0, "whole groups per chunk");
    alignas(32) int32_t sums[chunk];
    const int height = source.height;
    for (int start = first; start <= last; start += chunk)
    {
        const int count = last - start + 1 < chunk ? last - start + 1 : chunk;
        const int grouped = count / group_bytes * group_bytes;
        const int64_t offset = static_cast<int64_t>(start) * unit;
        // Rows -r .. r - 1, clamped: r copies of row 0, the rows that exist,
        // then copies of the last row.
        const unsigned char* top = source.row(0) + offset;
        for (int i = 0; i < count; ++i)
            sums[i] = r * value(top + i * unit);
        const int direct = r < height ? r : height;
        for (int k = 0; k < direct; ++k)
        {
            const unsigned char* row = source.row(k) + offset;
            for (int i = 0; i < count; ++i)
                sums[i] += value(row + i * unit);
        }
        if (r > height)
        {
            const unsigned char* bottom = source.row(height - 1) + offset;
            for (int i = 0; i < count; ++i)
                sums[i] += (r - height) * value(bottom + i * unit);
        }
        const int64_t run_bytes = static_cast<int64_t>(count) * unit;
        for (int y = 0; y < height; ++y)
        {
            if (y + prefetch_rows < height)
            {
                const char* coming = reinterpret_cast<const char*>(source.row(ahead(y + prefetch_rows, r, height)) + offset);
                const char* written = reinterpret_cast<const char*>(target.row(y + prefetch_rows) + offset);
                for (int64_t b = 0; b < run_bytes; b += 64)
                {
                    _mm_prefetch(coming + b, _MM_HINT_T0);
                    _mm_prefetch(written + b, _MM_HINT_T0);
                }
            }
            const unsigned char* entering = source.row(ahead(y, r, height)) + offset;
            const unsigned char* leaving = source.row(behind(y, r)) + offset;
            int i = 0;
            for (; i < grouped; i += group_bytes)
            {
                wide sum = add(load_wide(sums + i), group(entering + i * unit));
                emit_group(y, start + i, sum);
                store_wide(sums + i, sub(sum, group(leaving + i * unit)));
            }
            for (; i < count; ++i)
            {
                const int32_t sum = sums[i] + value(entering + i * unit);
                emit_one(y, start + i, sum);
                sums[i] = sum - value(leaving + i * unit);
            }
        }
    }
}
}  // namespace
}  // namespace zev::filter_kernels::VELTRIM_SIMD_NS
