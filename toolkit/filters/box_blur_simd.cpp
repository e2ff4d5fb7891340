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
void box_byte_columns(const plane& src, const plane& dst, int r, int first_byte, int last_byte)
{
    const float scale = box_scale(r);
    const vfloat scale_vector = fset1(scale);
    column_window<1>(
        src, r, first_byte, last_byte, [](const unsigned char* at) { return widen(load(at)); },
        [](const unsigned char* at) { return static_cast<int32_t>(*at); },
        [&](int y, int column, const wide& sum) {
            wide out;
            for (int j = 0; j < 4; ++j)
                out.part[j] = round_int(fmul(to_float(sum.part[j]), scale_vector));
            store(dst.row(y) + column, narrow(out));
        },
        [&](int y, int column, int32_t sum) { dst.row(y)[column] = box_output(sum, scale); });
}
}  // namespace

void box_rows_bpp1(const plane& src, const plane& dst, int r, int first_row, int last_row)
{
    const float scale = box_scale(r);
    for (int y = first_row; y <= last_row; ++y)
    {
        const unsigned char* in = src.row(y);
        unsigned char* out = dst.row(y);
        slide(src.width, r, [in](int x) { return static_cast<int32_t>(in[x]); },
              [out, scale](int x, int32_t sum) { out[x] = box_output(sum, scale); });
    }
}

void box_rows_bpp4(const plane& src, const plane& dst, int r, int first_row, int last_row)
{
    // The four channel sums of a pixel live in one 128-bit register; each
    // finished pixel goes out with a non-temporal store, since the column
    // pass reads the rows only after the whole pass.
    const int width = src.width;
    const __m128 scale = _mm_set1_ps(box_scale(r));
    const __m128i zero128 = _mm_setzero_si128();
    const auto pixel_at = [&](const unsigned char* row, int x) {
        int32_t bytes;
        __builtin_memcpy(&bytes, row + 4 * static_cast<int64_t>(x), 4);
        return _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(bytes), zero128), zero128);
    };
    for (int y = first_row; y <= last_row; ++y)
    {
        const unsigned char* in = src.row(y);
        int* out = reinterpret_cast<int*>(dst.row(y));
        alignas(16) int32_t start[4];
        for (int c = 0; c < 4; ++c)
            start[c] = initial_sum(width, r, [&](int x) { return static_cast<int32_t>(in[4 * x + c]); });
        __m128i sum = _mm_load_si128(reinterpret_cast<const __m128i*>(start));
        slide_positions(width, r, [&](int x, int entering, int leaving) {
            sum = _mm_add_epi32(sum, pixel_at(in, entering));
            const __m128i rounded = _mm_cvtps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(sum), scale));
            const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(rounded, rounded), zero128);
            _mm_stream_si32(out + x, _mm_cvtsi128_si32(bytes));
            sum = _mm_sub_epi32(sum, pixel_at(in, leaving));
        });
    }
    // Streaming stores are weakly ordered: make them visible before the band
    // reports that it is done.
    _mm_sfence();
}

void box_columns_bpp1(const plane& src, const plane& dst, int r, int first_column, int last_column)
{
    box_byte_columns(src, dst, r, first_column, last_column);
}

void box_columns_bpp4(const plane& src, const plane& dst, int r, int first_column, int last_column)
{
    box_byte_columns(src, dst, r, 4 * first_column, 4 * last_column + 3);
}
}  // namespace zev::filter_kernels::VELTRIM_SIMD_NS
