// Kernels of the blur beside transparent pixels (feathering) and of the
// shrink from transparency, compiled once per build (see simd_impl.h).
//
// Feathering: with D = 255 (2r + 1), the window sum of a full window, a
// one-byte row pass writes the window mean R(S * 255 / D) and a one-byte
// column pass stretches the mean, R((S - F) * 255 / (D - F)) with
// F = D / 2, so a window at most half full gives 0 and a full one 255. The
// four-byte passes stretch the alpha in both directions with f = trunc(D / 2).
// Transparent pixels (0, or alpha 0) stay as they are, colours are never
// touched, and a pixel that the row pass brought to 0 ends transparent.
//
// Shrink: a mask byte becomes 0 when a 0 lies within r rows and r columns;
// every other byte keeps its value.
#include "toolkit/filters/simd_impl.h"

namespace zev::filter_kernels::VELTRIM_SIMD_NS
{
namespace
{
// The scale factors and offsets of the feathering passes, from one radius.
struct feather_constants
{
    explicit feather_constants(int r)
        : window(255 * (2 * r + 1)),
          half(0.5f * static_cast<float>(window)),
          half_whole(static_cast<int32_t>(half)),
          mean_scale(255.0f / static_cast<float>(window)),
          stretch_scale(255.0f / (static_cast<float>(window) - half)),
          alpha_scale(255.0f / static_cast<float>(window - half_whole))
    {
    }
    int32_t window;        // D
    float half;            // F
    int32_t half_whole;    // f
    float mean_scale;      // one-byte row pass
    float stretch_scale;   // one-byte column pass
    float alpha_scale;     // four-byte passes

    unsigned char mean(int32_t sum) const { return clamp_byte(round_to_int(static_cast<float>(sum) * mean_scale)); }
    unsigned char stretch(int32_t sum) const
    {
        return clamp_byte(round_to_int((static_cast<float>(sum) - half) * stretch_scale));
    }
    unsigned char alpha(int32_t sum) const
    {
        return clamp_byte(round_to_int(static_cast<float>(sum - half_whole) * alpha_scale));
    }
};

inline int32_t alpha_of(const unsigned char* row, int x)
{
    return row[4 * static_cast<int64_t>(x) + 3];
}

// Four-byte pixel x of row: alpha 0 stays as it is, any other alpha becomes new_alpha.
inline void write_feathered_pixel(const unsigned char* from, unsigned char* to, int x, unsigned char new_alpha)
{
    const int64_t at = 4 * static_cast<int64_t>(x);
    to[at] = from[at];
    to[at + 1] = from[at + 1];
    to[at + 2] = from[at + 2];
    to[at + 3] = from[at + 3] == 0 ? 0 : new_alpha;
}
}  // namespace

void feather_rows_bpp1(const pixel_rows& src, const pixel_rows& dst, int r, int first_row, int last_row)
{
    const feather_constants k(r);
    for (int y = first_row; y <= last_row; ++y)
    {
        const unsigned char* in = src.row(y);
        unsigned char* out = dst.row(y);
        slide(src.width, r, [in](int x) { return static_cast<int32_t>(in[x]); },
              [&](int x, int32_t sum) { out[x] = in[x] == 0 ? 0 : k.mean(sum); });
    }
}

namespace
{
void feather_row_bpp4(const unsigned char* in, unsigned char* out, int width, int r, const feather_constants& k)
{
    slide(width, r, [in](int x) { return alpha_of(in, x); },
          [&](int x, int32_t sum) { write_feathered_pixel(in, out, x, k.alpha(sum)); });
}

#if defined(VELTRIM_SIMD_AVX2)
// Eight four-byte rows at a time, one 32-bit alpha sum per row. The
// unclamped middle goes in blocks of eight positions: the alphas entering and
// leaving the windows are read as 8 x 8 blocks turned on their side, and the
// new alphas are turned back into rows and merged with the pixels there. Both
// ends and the rest of the middle go pixel by pixel.
void feather_rows_bpp4_eight(const pixel_rows& src, const pixel_rows& dst, int r, int first_row,
                             const feather_constants& k)
{
    const int width = src.width;
    const int lead = r + 1 < width ? r + 1 : width;
    const int middle_end = width - r;  // positions lead .. middle_end - 1 need no clamping
    if (middle_end - lead < 8)
    {
        for (int i = 0; i < 8; ++i)
            feather_row_bpp4(src.row(first_row + i), dst.row(first_row + i), width, r, k);
        return;
    }
    const unsigned char* in[8];
    unsigned char* out[8];
    alignas(32) int32_t sums[8];
    for (int i = 0; i < 8; ++i)
    {
        in[i] = src.row(first_row + i);
        out[i] = dst.row(first_row + i);
        const unsigned char* row = in[i];
        sums[i] = initial_sum(width, r, [row](int x) { return alpha_of(row, x); });
    }
    const auto step = [&](int i, int x, int entering, int leaving) {
        sums[i] += alpha_of(in[i], entering);
        write_feathered_pixel(in[i], out[i], x, k.alpha(sums[i]));
        sums[i] -= alpha_of(in[i], leaving);
    };
    for (int i = 0; i < 8; ++i)
        for (int x = 0; x < lead; ++x)
            step(i, x, ahead(x, r, width), 0);

    const vint half = set1(k.half_whole);
    const vfloat scale = fset1(k.alpha_scale);
    const vint colour_mask = set1(0x00FFFFFF);
    vint sum = _mm256_load_si256(reinterpret_cast<const __m256i*>(sums));
    int x = lead;
    for (; x + 8 <= middle_end; x += 8)
    {
        vint rows[8], entering[8], leaving[8], alphas[8];
        #pragma GCC unroll 8
        for (int i = 0; i < 8; ++i)
            rows[i] = shr32(load(in[i] + 4 * static_cast<int64_t>(x + r)), 24);
        transpose_8x8_dwords(rows, entering);
        #pragma GCC unroll 8
        for (int i = 0; i < 8; ++i)
            rows[i] = shr32(load(in[i] + 4 * static_cast<int64_t>(x - r)), 24);
        transpose_8x8_dwords(rows, leaving);
        #pragma GCC unroll 8
        for (int p = 0; p < 8; ++p)
        {
            sum = add(sum, entering[p]);
            alphas[p] = clamp_0_255(round_int(fmul(to_float(sub(sum, half)), scale)));
            sum = sub(sum, leaving[p]);
        }
        transpose_8x8_dwords(alphas, rows);
        #pragma GCC unroll 8
        for (int i = 0; i < 8; ++i)
        {
            unsigned char* at = out[i] + 4 * static_cast<int64_t>(x);
            const vint centre = load(in[i] + 4 * static_cast<int64_t>(x));
            const vint transparent = eq32(shr32(centre, 24), zero());
            store(at, or_(and_(centre, colour_mask), shl32(andnot(transparent, rows[i]), 24)));
        }
    }
    _mm256_store_si256(reinterpret_cast<__m256i*>(sums), sum);
    for (int i = 0; i < 8; ++i)
        slide_positions_from(x, width, r, [&](int p, int entering, int leaving) { step(i, p, entering, leaving); });
}
#endif
}  // namespace

void feather_rows_bpp4(const pixel_rows& src, const pixel_rows& dst, int r, int first_row, int last_row)
{
    const feather_constants k(r);
    int y = first_row;
#if defined(VELTRIM_SIMD_AVX2)
    for (; y + 7 <= last_row; y += 8)
        feather_rows_bpp4_eight(src, dst, r, y, k);
#endif
    for (; y <= last_row; ++y)
        feather_row_bpp4(src.row(y), dst.row(y), src.width, r, k);
}

void feather_columns_bpp1(const pixel_rows& src, const pixel_rows& dst, int r, int first_column, int last_column)
{
    const feather_constants k(r);
    const vfloat half = fset1(k.half);
    const vfloat scale = fset1(k.stretch_scale);
    column_window<1>(
        src, dst, r, first_column, last_column, [](const unsigned char* at) { return widen(load(at)); },
        [](const unsigned char* at) { return static_cast<int32_t>(*at); },
        [&](int y, int column, const wide& sum) {
            const wide out = map(sum, [&](vint part) { return round_int(fmul(fsub(to_float(part), half), scale)); });
            const vint transparent = eq_bytes(load(src.row(y) + column), zero());
            store(dst.row(y) + column, andnot(transparent, narrow(out)));
        },
        [&](int y, int column, int32_t sum) {
            dst.row(y)[column] = src.row(y)[column] == 0 ? 0 : k.stretch(sum);
        });
}

void feather_columns_bpp4(const pixel_rows& src, const pixel_rows& dst, int r, int first_column, int last_column)
{
    // One alpha sum per pixel; a group is group_bytes pixels, lanes per register.
    const feather_constants k(r);
    const vint half = set1(k.half_whole);
    const vfloat scale = fset1(k.alpha_scale);
    const vint colour_mask = set1(0x00FFFFFF);
    column_window<4>(
        src, dst, r, first_column, last_column,
        [](const unsigned char* at) { return generate([at](int j) { return shr32(load(at + 4 * j * lanes), 24); }); },
        [](const unsigned char* at) { return static_cast<int32_t>(at[3]); },
        [&](int y, int column, const wide& sum) {
            unsigned char* out = dst.row(y) + 4 * static_cast<int64_t>(column);
            const unsigned char* in = src.row(y) + 4 * static_cast<int64_t>(column);
            for_each_part([&](int j) {
                const vint centre = load(in + 4 * j * lanes);
                const vint alpha = clamp_0_255(round_int(fmul(to_float(sub(sum.part[j], half)), scale)));
                const vint transparent = eq32(shr32(centre, 24), zero());
                store(out + 4 * j * lanes, or_(and_(centre, colour_mask), shl32(andnot(transparent, alpha), 24)));
            });
        },
        [&](int y, int column, int32_t sum) { write_feathered_pixel(src.row(y), dst.row(y), column, k.alpha(sum)); });
}

void shrink_rows_bpp1(const pixel_rows& src, const pixel_rows& dst, int r, int first_row, int last_row)
{
    // The window counts the zeros; the row result is 255 where it holds none.
    for (int y = first_row; y <= last_row; ++y)
    {
        const unsigned char* in = src.row(y);
        unsigned char* out = dst.row(y);
        slide(src.width, r, [in](int x) { return static_cast<int32_t>(in[x] == 0); },
              [out](int x, int32_t zeros) { out[x] = zeros == 0 ? 255 : 0; });
    }
}

void shrink_columns_bpp1(const pixel_rows& src, const pixel_rows& dst, int r, int first_column, int last_column)
{
    // The window counts the zeros of the row results; a count above 0 clears
    // the pixel, any other pixel keeps its value.
    const vint one = set1_bytes(1);
    column_window<1>(
        src, dst, r, first_column, last_column,
        [&](const unsigned char* at) { return widen(and_(eq_bytes(load(at), zero()), one)); },
        [](const unsigned char* at) { return static_cast<int32_t>(*at == 0); },
        [&](int y, int column, const wide& zeros) {
            // Counts saturate to bytes; only whether they are 0 matters.
            const vint keep = eq_bytes(narrow(zeros), zero());
            unsigned char* out = dst.row(y) + column;
            store(out, and_(load(out), keep));
        },
        [&](int y, int column, int32_t zeros) {
            if (zeros > 0)
                dst.row(y)[column] = 0;
        });
}
}  // namespace zev::filter_kernels::VELTRIM_SIMD_NS
