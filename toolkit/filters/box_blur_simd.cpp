// Box blur kernels, compiled once per build (see simd_impl.h). Every output
// byte is R(S) = the window sum S of its 2r + 1 clamped samples, times the
// single-precision 1 / (2r + 1), rounded to nearest (ties to even) and
// saturated to a byte: the vector paths and the scalar tails compute exactly
// this, so both builds give the same bytes.
#include "toolkit/filters/simd_impl.h"

namespace zev::filter_kernels::VELTRIM_SIMD_NS
{
namespace
{
inline float box_scale(int r)
{
    return 1.0f / static_cast<float>(2 * r + 1);
}

inline unsigned char box_output(int32_t sum, float scale)
{
    return clamp_byte(round_to_int(static_cast<float>(sum) * scale));
}

// Box column pass over the byte columns first_byte .. last_byte: a pixel's
// channels are independent, so four-byte images run through it as well.
void box_byte_columns(const pixel_rows& src, const pixel_rows& dst, int r, int first_byte, int last_byte)
{
    const float scale = box_scale(r);
    const vfloat scale_vector = fset1(scale);
    column_window<1>(
        src, dst, r, first_byte, last_byte, [](const unsigned char* at) { return widen(load(at)); },
        [](const unsigned char* at) { return static_cast<int32_t>(*at); },
        [&](int y, int column, const wide& sum) {
            const wide out = map(sum, [&](vint part) { return round_int(fmul(to_float(part), scale_vector)); });
            store(dst.row(y) + column, narrow(out));
        },
        [&](int y, int column, int32_t sum) { dst.row(y)[column] = box_output(sum, scale); });
}

void box_row_bpp1(const unsigned char* in, unsigned char* out, int width, int r, float scale)
{
    slide(width, r, [in](int x) { return static_cast<int32_t>(in[x]); },
          [out, scale](int x, int32_t sum) { out[x] = box_output(sum, scale); });
}

#if defined(VELTRIM_SIMD_AVX2)
// Transposes an 8 x 8 block of bytes: in[i] holds row i in its low 8 bytes;
// out[j] holds column 2j in its low and column 2j + 1 in its high 8 bytes.
inline void transpose_8x8(const __m128i in[8], __m128i out[4])
{
    const __m128i a01 = _mm_unpacklo_epi8(in[0], in[1]);
    const __m128i a23 = _mm_unpacklo_epi8(in[2], in[3]);
    const __m128i a45 = _mm_unpacklo_epi8(in[4], in[5]);
    const __m128i a67 = _mm_unpacklo_epi8(in[6], in[7]);
    const __m128i b0123_low = _mm_unpacklo_epi16(a01, a23);
    const __m128i b0123_high = _mm_unpackhi_epi16(a01, a23);
    const __m128i b4567_low = _mm_unpacklo_epi16(a45, a67);
    const __m128i b4567_high = _mm_unpackhi_epi16(a45, a67);
    out[0] = _mm_unpacklo_epi32(b0123_low, b4567_low);
    out[1] = _mm_unpackhi_epi32(b0123_low, b4567_low);
    out[2] = _mm_unpacklo_epi32(b0123_high, b4567_high);
    out[3] = _mm_unpackhi_epi32(b0123_high, b4567_high);
}

// Eight rows at a time: one 32-bit lane per row, the window sliding along
// all eight together. The unclamped middle of the rows goes in blocks of
// eight positions, read and written as 8 x 8 byte blocks turned on their
// side; both ends and the rest of the middle go position by position.
void box_rows_bpp1_eight(const pixel_rows& src, const pixel_rows& dst, int r, int first_row, float scale)
{
    const int width = src.width;
    const unsigned char* in[8];
    unsigned char* out[8];
    alignas(32) int32_t sums[8];
    for (int i = 0; i < 8; ++i)
    {
        in[i] = src.row(first_row + i);
        out[i] = dst.row(first_row + i);
        const unsigned char* row = in[i];
        sums[i] = initial_sum(width, r, [row](int x) { return static_cast<int32_t>(row[x]); });
    }
    const int lead = r + 1 < width ? r + 1 : width;
    const int middle_end = width - r;  // positions lead .. middle_end - 1 need no clamping
    const auto step = [&](int i, int x, int entering, int leaving) {
        sums[i] += in[i][entering];
        out[i][x] = box_output(sums[i], scale);
        sums[i] -= in[i][leaving];
    };
    for (int i = 0; i < 8; ++i)
        for (int x = 0; x < lead; ++x)
            step(i, x, ahead(x, r, width), 0);

    int x = lead;
    if (middle_end - lead >= 8)
    {
        const __m256 scale_vector = _mm256_set1_ps(scale);
        __m256i sum = _mm256_load_si256(reinterpret_cast<const __m256i*>(sums));
        for (; x + 8 <= middle_end; x += 8)
        {
            __m128i rows[8], entering[4], leaving[4];
            #pragma GCC unroll 8
            for (int i = 0; i < 8; ++i)
                rows[i] = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in[i] + x + r));
            transpose_8x8(rows, entering);
            #pragma GCC unroll 8
            for (int i = 0; i < 8; ++i)
                rows[i] = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in[i] + x - r));
            transpose_8x8(rows, leaving);
            wide results[2];
            #pragma GCC unroll 8
            for (int k = 0; k < 8; ++k)
            {
                const __m128i in_pair = entering[k / 2], out_pair = leaving[k / 2];
                const __m128i in_bytes = k % 2 == 0 ? in_pair : _mm_unpackhi_epi64(in_pair, in_pair);
                const __m128i out_bytes = k % 2 == 0 ? out_pair : _mm_unpackhi_epi64(out_pair, out_pair);
                sum = _mm256_add_epi32(sum, _mm256_cvtepu8_epi32(in_bytes));
                results[k / 4].part[k % 4] = _mm256_cvtps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(sum), scale_vector));
                sum = _mm256_sub_epi32(sum, _mm256_cvtepu8_epi32(out_bytes));
            }
            // Positions x .. x + 7, eight row bytes each, back into rows.
            const __m256i first_four = narrow(results[0]), last_four = narrow(results[1]);
            const __m128i positions01 = _mm256_castsi256_si128(first_four);
            const __m128i positions23 = _mm256_extracti128_si256(first_four, 1);
            const __m128i positions45 = _mm256_castsi256_si128(last_four);
            const __m128i positions67 = _mm256_extracti128_si256(last_four, 1);
            const __m128i by_position[8] = {positions01, _mm_srli_si128(positions01, 8),
                                            positions23, _mm_srli_si128(positions23, 8),
                                            positions45, _mm_srli_si128(positions45, 8),
                                            positions67, _mm_srli_si128(positions67, 8)};
            __m128i by_row[4];
            transpose_8x8(by_position, by_row);
            #pragma GCC unroll 8
            for (int i = 0; i < 8; ++i)
            {
                const __m128i pair = by_row[i / 2];
                _mm_storel_epi64(reinterpret_cast<__m128i*>(out[i] + x),
                                 i % 2 == 0 ? pair : _mm_unpackhi_epi64(pair, pair));
            }
        }
        _mm256_store_si256(reinterpret_cast<__m256i*>(sums), sum);
    }
    for (int i = 0; i < 8; ++i)
        slide_positions_from(x, width, r, [&](int p, int entering, int leaving) { step(i, p, entering, leaving); });
}
#endif
}  // namespace

void box_rows_bpp1(const pixel_rows& src, const pixel_rows& dst, int r, int first_row, int last_row)
{
    const float scale = box_scale(r);
    int y = first_row;
#if defined(VELTRIM_SIMD_AVX2)
    for (; y + 7 <= last_row; y += 8)
        box_rows_bpp1_eight(src, dst, r, y, scale);
#endif
    for (; y <= last_row; ++y)
        box_row_bpp1(src.row(y), dst.row(y), src.width, r, scale);
}

namespace
{
// One four-byte row: the four channel sums of a pixel live in one 128-bit
// register; each finished pixel goes out with a non-temporal store, since the
// column pass reads the rows only after the whole pass (the caller fences).
void box_row_bpp4(const unsigned char* in, unsigned char* out_bytes, int width, int r, __m128 scale)
{
    const __m128i zero128 = _mm_setzero_si128();
    const auto pixel_at = [in](int x) { return load_four_bytes(in + 4 * static_cast<int64_t>(x)); };
    int* out = reinterpret_cast<int*>(out_bytes);
    alignas(16) int32_t start[4];
    for (int c = 0; c < 4; ++c)
        start[c] = initial_sum(width, r, [&](int x) { return static_cast<int32_t>(in[4 * static_cast<int64_t>(x) + c]); });
    __m128i sum = _mm_load_si128(reinterpret_cast<const __m128i*>(start));
    slide_positions(width, r, [&](int x, int entering, int leaving) {
        sum = _mm_add_epi32(sum, pixel_at(entering));
        const __m128i rounded = _mm_cvtps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(sum), scale));
        const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(rounded, rounded), zero128);
        _mm_stream_si32(out + x, _mm_cvtsi128_si32(bytes));
        sum = _mm_sub_epi32(sum, pixel_at(leaving));
    });
}

#if defined(VELTRIM_SIMD_AVX2)
// Eight four-byte rows at a time: the 32 channel sums of a column of eight
// pixels in four registers. The unclamped middle goes in blocks of eight
// positions, each block read and written as 8 x 8 pixels turned on their
// side; the ends and the rest go through the one-row path, which carries on
// from the sums the block path leaves.
void box_rows_bpp4_eight(const pixel_rows& src, const pixel_rows& dst, int r, int first_row, float scale)
{
    const int width = src.width;
    const int lead = r + 1 < width ? r + 1 : width;
    const int middle_end = width - r;
    if (middle_end - lead < 8)
    {
        for (int i = 0; i < 8; ++i)
            box_row_bpp4(src.row(first_row + i), dst.row(first_row + i), width, r, _mm_set1_ps(scale));
        return;
    }
    const unsigned char* in[8];
    unsigned char* out[8];
    // sums[i][c]: row i, channel c, in the order of the wide registers.
    alignas(32) int32_t sums[8][4];
    for (int i = 0; i < 8; ++i)
    {
        in[i] = src.row(first_row + i);
        out[i] = dst.row(first_row + i);
        for (int c = 0; c < 4; ++c)
            sums[i][c] = initial_sum(width, r, [&](int x) { return static_cast<int32_t>(in[i][4 * static_cast<int64_t>(x) + c]); });
    }
    const auto scalar_step = [&](int i, int x, int entering, int leaving) {
        for (int c = 0; c < 4; ++c)
        {
            sums[i][c] += in[i][4 * static_cast<int64_t>(entering) + c];
            out[i][4 * static_cast<int64_t>(x) + c] = box_output(sums[i][c], scale);
            sums[i][c] -= in[i][4 * static_cast<int64_t>(leaving) + c];
        }
    };
    for (int i = 0; i < 8; ++i)
        for (int x = 0; x < lead; ++x)
            scalar_step(i, x, ahead(x, r, width), 0);

    const __m256 scale_vector = _mm256_set1_ps(scale);
    wide sum = load_wide(&sums[0][0]);
    int x = lead;
    for (; x + 8 <= middle_end; x += 8)
    {
        __m256i rows[8], entering[8], leaving[8], results[8];
        #pragma GCC unroll 8
        for (int i = 0; i < 8; ++i)
            rows[i] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in[i] + 4 * static_cast<int64_t>(x + r)));
        transpose_8x8_dwords(rows, entering);
        #pragma GCC unroll 8
        for (int i = 0; i < 8; ++i)
            rows[i] = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in[i] + 4 * static_cast<int64_t>(x - r)));
        transpose_8x8_dwords(rows, leaving);
        #pragma GCC unroll 8
        for (int k = 0; k < 8; ++k)
        {
            sum = add(sum, widen(entering[k]));
            results[k] = narrow(map(sum, [&](vint part) { return round_int(fmul(to_float(part), scale_vector)); }));
            sum = sub(sum, widen(leaving[k]));
        }
        transpose_8x8_dwords(results, rows);
        // Whole 32-byte runs: plain stores (a streaming store needs 32-byte alignment).
        #pragma GCC unroll 8
        for (int i = 0; i < 8; ++i)
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out[i] + 4 * static_cast<int64_t>(x)), rows[i]);
    }
    store_wide(&sums[0][0], sum);
    for (int i = 0; i < 8; ++i)
        slide_positions_from(x, width, r,
                             [&](int p, int entering, int leaving) { scalar_step(i, p, entering, leaving); });
}
#endif
}  // namespace

void box_rows_bpp4(const pixel_rows& src, const pixel_rows& dst, int r, int first_row, int last_row)
{
    const float scale = box_scale(r);
    int y = first_row;
#if defined(VELTRIM_SIMD_AVX2)
    for (; y + 7 <= last_row; y += 8)
        box_rows_bpp4_eight(src, dst, r, y, scale);
#endif
    for (; y <= last_row; ++y)
        box_row_bpp4(src.row(y), dst.row(y), src.width, r, _mm_set1_ps(scale));
    // Streaming stores are weakly ordered: make them visible before the band
    // reports that it is done.
    _mm_sfence();
}

void box_columns_bpp1(const pixel_rows& src, const pixel_rows& dst, int r, int first_column, int last_column)
{
    box_byte_columns(src, dst, r, first_column, last_column);
}

void box_columns_bpp4(const pixel_rows& src, const pixel_rows& dst, int r, int first_column, int last_column)
{
    box_byte_columns(src, dst, r, 4 * first_column, 4 * last_column + 3);
}
}  // namespace zev::filter_kernels::VELTRIM_SIMD_NS
