// The image update's per-pixel kernels, compiled once per build (see
// cmake/veltrim_twin_build.cmake): vel::kernels::baseline (SSE2, four pixels
// per step) and vel::kernels::avx2 (eight). The vector steps compute exactly
// what the scalar tail computes, so both builds give the same bytes.
#include <immintrin.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "src/pipeline/pipeline_kernels.h"
#include "src/pipeline/tint_curve_set.h"

namespace vel::kernels::VELTRIM_SIMD_NS
{
namespace
{
using zev::pixel_argb;

// The plane byte that stands for no edit; the brush, polygon and stain planes are all compared
// with it.
constexpr int untouched = 127;
constexpr uint32_t colour_bits = 0x00FFFFFFu;
constexpr uint32_t alpha_bits = 0xFF000000u;

// ---- scalar ----

inline uint32_t colour_index(pixel_argb pixel)
{
    return pixel.argb() & colour_bits;
}

inline int clamp_byte(int value)
{
    return value < 0 ? 0 : value > 255 ? 255 : value;
}

// The working mask value with the brush offset, 0 .. 255.
inline int mask_value(int optimized, int brush)
{
    // The untouched value needs its own case, because the formula would turn 127 into 254 - 255 =
    // -1 and darken the mask by one. Brush 128 adds 1, 255 adds 255 and so forces 255, and 0
    // subtracts 255 and so forces 0.
    return brush == untouched ? optimized : clamp_byte(optimized + 2 * brush - 255);
}

// Byte-wise (a + b) / 2, halves dropped.
inline uint32_t mean_bytes(uint32_t a, uint32_t b)
{
    // The shared bits plus half of the differing ones never carry from one byte into the next, and
    // the 0x7F mask drops the bit that the shift brings in from the byte above. For 0xFF and 0x80
    // this is 0x80 + 0x3F = 0xBF, that is 191 for a mean of 191.5.
    return (a & b) + (((a ^ b) >> 1) & 0x7F7F7F7Fu);
}

inline pixel_argb icc_entry(const kernel_inputs& inputs, uint32_t index)
{
    return inputs.icc_lut ? inputs.icc_lut[index] : pixel_argb(index | alpha_bits);
}

// The photo's alpha back on a converted colour (the table's alpha is 255).
inline int carried_alpha(int photo_alpha, int table_alpha)
{
    // As a float the factor lies just above 1/255, so with a table alpha of 255 the truncating
    // cast gives the photo's alpha back and not one less.
    return static_cast<int>(static_cast<float>(photo_alpha * table_alpha) * 0.003921569f);
}

inline pixel_argb tinted(pixel_argb pixel, const tint_curve_set& curves)
{
    // Each colour goes through its own curve; alpha is left alone, so tinting may come after the
    // alpha has been carried over.
    pixel.red = curves.red[pixel.red];
    pixel.green = curves.green[pixel.green];
    pixel.blue = curves.blue[pixel.blue];
    return pixel;
}

// The processor's rounding of a float: nearest, ties to even.
inline int round_to_int(float value)
{
    return _mm_cvtss_si32(_mm_set_ss(value));
}

// The columns of row y inside the crop test, within [left, right]; first >
// last when none.
struct column_span
{
    int first;
    int last;
};
inline column_span crop_span(const crop_test& crop, int y, int left, int right)
{
    // The negated test also treats a NaN bound as outside. The pair {1, 0} shuts out every column
    // in both mask_at and mask_lanes, since any x is below 1 or above 0.
    if (!(crop.top <= y && y <= crop.bottom))
        return {1, 0};
    return {std::max(left, crop.left), std::min(right, crop.right)};
}

// The scalar twin of mask_lanes: it must give the same value for a pixel, or the columns in the
// tail of a row would differ from those in the groups.
inline int mask_at(const kernel_inputs& inputs, int64_t offset, int x, column_span span)
{
    if (x < span.first || x > span.last)
        return 0;
    return mask_value(inputs.mask_optimized[offset], inputs.brush[offset]);
}

// The highlight switches, gathered once per kernel call. The stains flag may be set only with a
// stain plane present, as nothing here tests that plane for null.
struct highlight_flags
{
    bool partial;
    bool edits;
    bool stains;
    bool polygons;  // a polygon plane to read; without one no pixel has a polygon edit
};

// The edits and stains highlights of one pixel; distance is its distance
// from the band's left edge.
inline uint32_t edit_highlights(const kernel_inputs& inputs, highlight_flags flags, int64_t offset, int distance,
                                uint32_t pixel)
{
    // Edits come before stains, here and in the vector version. A pixel with both is averaged
    // twice, which leaves the stain colour a weight of a half and the edit colour a quarter, so
    // swapping the two steps changes the result.
    if (flags.edits && (inputs.brush[offset] != untouched || (flags.polygons && inputs.polygons[offset] != untouched)))
        pixel = mean_bytes(pixel, highlight_edits_colour);
    if (flags.stains && inputs.stain[offset] != untouched)
        pixel = mean_bytes(pixel, distance % 2 == 0 ? highlight_stains_even_colour : highlight_stains_odd_colour);
    return pixel;
}

// ---- vectors ----

#if defined(VELTRIM_SIMD_AVX2)
using vint = __m256i;
// The count has to stay even: each group then starts at an even distance from the band's left
// edge, which the alternating stain colours rely on.
constexpr int lanes = 8;

// Loads and stores are the unaligned kind, because a band may start at any column.
inline vint load(const void* at) { return _mm256_loadu_si256(static_cast<const __m256i*>(at)); }
inline void store(void* at, vint value) { _mm256_storeu_si256(static_cast<__m256i*>(at), value); }
inline vint set1(uint32_t value) { return _mm256_set1_epi32(static_cast<int>(value)); }
inline vint lane_offsets() { return _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7); }
inline vint alternating(uint32_t even, uint32_t odd)
{
    const int e = static_cast<int>(even);
    const int o = static_cast<int>(odd);
    return _mm256_setr_epi32(e, o, e, o, e, o, e, o);
}
// lanes bytes as 32-bit values.
inline vint widen_bytes(const uint8_t* at)
{
    // Reads eight bytes and no more, so a full group that ends at the last byte of a plane stays
    // inside it.
    return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(at)));
}
inline vint add(vint a, vint b) { return _mm256_add_epi32(a, b); }
inline vint sub(vint a, vint b) { return _mm256_sub_epi32(a, b); }
inline vint and_(vint a, vint b) { return _mm256_and_si256(a, b); }
// Mind the operand order: the result is b with the bits of a cleared.
inline vint andnot(vint a, vint b) { return _mm256_andnot_si256(a, b); }
inline vint or_(vint a, vint b) { return _mm256_or_si256(a, b); }
inline vint xor_(vint a, vint b) { return _mm256_xor_si256(a, b); }
inline vint eq(vint a, vint b) { return _mm256_cmpeq_epi32(a, b); }
inline vint gt(vint a, vint b) { return _mm256_cmpgt_epi32(a, b); }
inline vint shl(vint a, int n) { return _mm256_slli_epi32(a, n); }
// A logical shift that brings in zeros; shifting a pixel by 24 therefore gives its alpha as 0 ..
// 255, even with the top bit set.
inline vint shr(vint a, int n) { return _mm256_srli_epi32(a, n); }
inline vint subs_bytes(vint a, vint b) { return _mm256_subs_epu8(a, b); }
inline vint clamp_0_255(vint v) { return _mm256_min_epi32(_mm256_max_epi32(v, _mm256_setzero_si256()), set1(255)); }
// The blend instruction takes its operands the other way round, hence b before a. It decides by
// the top bit of each byte, so the condition has to be all ones or all zeros per lane, as eq and
// gt make it.
inline vint select(vint condition, vint a, vint b) { return _mm256_blendv_epi8(b, a, condition); }
#else
using vint = __m128i;
// Even here too, for the same stain pattern.
constexpr int lanes = 4;

inline vint load(const void* at) { return _mm_loadu_si128(static_cast<const __m128i*>(at)); }
inline void store(void* at, vint value) { _mm_storeu_si128(static_cast<__m128i*>(at), value); }
inline vint set1(uint32_t value) { return _mm_set1_epi32(static_cast<int>(value)); }
inline vint lane_offsets() { return _mm_setr_epi32(0, 1, 2, 3); }
inline vint alternating(uint32_t even, uint32_t odd)
{
    const int e = static_cast<int>(even);
    const int o = static_cast<int>(odd);
    return _mm_setr_epi32(e, o, e, o);
}
// SSE2 has no instruction that widens bytes to 32 bits, so zeros are interleaved twice: bytes to
// words, then words to 32-bit values. The memcpy reads exactly four bytes at any alignment.
inline vint widen_bytes(const uint8_t* at)
{
    int32_t bytes;
    std::memcpy(&bytes, at, 4);
    const __m128i zero = _mm_setzero_si128();
    return _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(bytes), zero), zero);
}
inline vint add(vint a, vint b) { return _mm_add_epi32(a, b); }
inline vint sub(vint a, vint b) { return _mm_sub_epi32(a, b); }
inline vint and_(vint a, vint b) { return _mm_and_si128(a, b); }
inline vint andnot(vint a, vint b) { return _mm_andnot_si128(a, b); }
inline vint or_(vint a, vint b) { return _mm_or_si128(a, b); }
inline vint xor_(vint a, vint b) { return _mm_xor_si128(a, b); }
inline vint eq(vint a, vint b) { return _mm_cmpeq_epi32(a, b); }
inline vint gt(vint a, vint b) { return _mm_cmpgt_epi32(a, b); }
inline vint shl(vint a, int n) { return _mm_slli_epi32(a, n); }
inline vint shr(vint a, int n) { return _mm_srli_epi32(a, n); }
inline vint subs_bytes(vint a, vint b) { return _mm_subs_epu8(a, b); }
// Built from bit operations, as SSE2 has no blend. A condition lane that is neither all ones nor
// all zeros would mix bits of a and b.
inline vint select(vint condition, vint a, vint b) { return or_(and_(condition, a), andnot(condition, b)); }
inline vint clamp_0_255(vint v)
{
    // SSE2 has no 32-bit minimum or maximum, so comparisons do the work: -40 is not above 0 and is
    // masked to 0, while 300 passes this step and is replaced by 255 in the select.
    v = and_(v, gt(v, _mm_setzero_si128()));
    const vint limit = set1(255);
    return select(gt(v, limit), limit, v);
}
#endif

inline vint mean_bytes(vint a, vint b)
{
    // The shift and the add work on 32-bit lanes, yet act byte by byte: the mask removes bits that
    // crossed a byte border, and no byte's sum exceeds 255.
    return add(and_(a, b), and_(shr(xor_(a, b), 1), set1(0x7F7F7F7Fu)));
}

// The mask values of lanes pixels from offset on, 0 outside the crop span.
inline vint mask_lanes(const kernel_inputs& inputs, int64_t offset, int x, column_span span)
{
    // The planes are read before the crop is applied, so they must hold all columns of the group,
    // also those outside the span; mask_at returns before it reads.
    const vint optimized = widen_bytes(inputs.mask_optimized + offset);
    const vint brush = widen_bytes(inputs.brush + offset);
    // Before clamping the sum lies in -255 .. 510. An optimized value of 200 gives 145 with brush
    // 100, and 305, clamped to 255, with brush 180.
    const vint offset_mask = clamp_0_255(sub(add(optimized, add(brush, brush)), set1(255)));
    const vint value = select(eq(brush, set1(untouched)), optimized, offset_mask);
    const vint columns = add(set1(static_cast<uint32_t>(x)), lane_offsets());
    // Both comparisons are strict, so the columns first and last themselves stay inside. With
    // first above last one of the two holds in every lane and the whole group becomes 0.
    const vint outside = or_(gt(set1(static_cast<uint32_t>(span.first)), columns),
                             gt(columns, set1(static_cast<uint32_t>(span.last))));
    return andnot(outside, value);
}

// The edits and stains highlights of lanes pixels (the group starts at an
// even distance from the band's left edge).
inline vint edit_highlights(const kernel_inputs& inputs, highlight_flags flags, int64_t offset, vint pixels)
{
    const vint unchanged = set1(untouched);
    if (flags.edits)
    {
        // Marks the lanes without an edit. The mean is computed for all lanes, and select then
        // puts the unedited pixels back.
        vint clean = eq(widen_bytes(inputs.brush + offset), unchanged);
        if (flags.polygons)
            clean = and_(clean, eq(widen_bytes(inputs.polygons + offset), unchanged));
        pixels = select(clean, pixels, mean_bytes(pixels, set1(highlight_edits_colour)));
    }
    if (flags.stains)
    {
        const vint clean = eq(widen_bytes(inputs.stain + offset), unchanged);
        // Lane 0 takes the even colour, which is right only because the group starts at an even
        // distance.
        const vint colour = alternating(highlight_stains_even_colour, highlight_stains_odd_colour);
        pixels = select(clean, pixels, mean_bytes(pixels, colour));
    }
    return pixels;
}

// ---- photo view ----

inline pixel_argb photo_pixel_partial(const kernel_inputs& inputs, pixel_argb photo, int strength)
{
    const pixel_argb table = inputs.lut[colour_index(photo)];
    // The photo's weight stops at 0 for strengths above 256 while the table's keeps growing, and
    // clamp_byte then caps the sum. At strength 64 a photo byte of 200 and a table byte of 100
    // give 150 + 25 = 175. Each product is shifted on its own, so 255 with 255 gives 191 + 63 =
    // 254; weigh_bytes has to drop the same fractions.
    const int photo_weight = strength > 256 ? 0 : 256 - strength;
    // The loop steps through memory from blue on, so it relies on pixel_argb keeping its four
    // bytes together with blue first.
    const uint8_t* c = &photo.blue;
    const uint8_t* l = &table.blue;
    pixel_argb mixed;
    uint8_t* m = &mixed.blue;
    for (int k = 0; k < 4; ++k)
        m[k] = static_cast<uint8_t>(clamp_byte(((c[k] * photo_weight) >> 8) + ((l[k] * strength) >> 8)));
    // The mixed alpha is dropped here by colour_index; the caller puts the photo's alpha back.
    return icc_entry(inputs, colour_index(mixed));
}

// Table entries for the colour indices of lanes pixels. The reads are
// independent scalar loads: on the processors measured they keep more table
// reads in flight than the AVX2 gather instruction, which was slower than the
// baseline build here (bench/pipeline_bench.cpp, the partial-strength photo view).
#if defined(VELTRIM_SIMD_AVX2)
inline vint gather(const pixel_argb* table, vint indices)
{
    // Indices must be cut to 24 bits before the call, as a leftover alpha byte would point beyond
    // the table's 2^24 entries.
    alignas(32) uint32_t at[lanes];
    store(at, indices);
    const auto entry = [&](int i) { return static_cast<int>(table[at[i]].argb()); };
    return _mm256_setr_epi32(entry(0), entry(1), entry(2), entry(3), entry(4), entry(5), entry(6), entry(7));
}
#else
inline vint gather(const pixel_argb* table, vint indices)
{
    alignas(16) uint32_t at[lanes];
    store(at, indices);
    return _mm_setr_epi32(static_cast<int>(table[at[0]].argb()), static_cast<int>(table[at[1]].argb()),
                          static_cast<int>(table[at[2]].argb()), static_cast<int>(table[at[3]].argb()));
}
#endif

// Byte-wise min(255, (photo x (256 - strength)) >> 8 + (table x strength) >> 8)
// for strengths 0 .. 256, in 16-bit halves.
#if defined(VELTRIM_SIMD_AVX2)
inline vint weigh_bytes(vint photo, vint table, int strength)
{
    const vint zero = _mm256_setzero_si256();
    // With both weights in 0 .. 256 a product is at most 255 x 256 = 65280 and fits an unsigned
    // 16-bit word, so the low half of the multiplication is all of it. Other strengths break this,
    // and photo_row sends them to the scalar loop.
    const vint photo_weight = _mm256_set1_epi16(static_cast<short>(256 - strength));
    const vint table_weight = _mm256_set1_epi16(static_cast<short>(strength));
    const auto weigh = [&](vint photo_words, vint table_words) {
        return _mm256_add_epi16(_mm256_srli_epi16(_mm256_mullo_epi16(photo_words, photo_weight), 8),
                                _mm256_srli_epi16(_mm256_mullo_epi16(table_words, table_weight), 8));
    };
    // Unpacking and packing both work within each 128-bit half, so the pixels come back in their
    // own order. The weights add up to 256, which keeps each sum within 255 and leaves the
    // saturation nothing to cut.
    return _mm256_packus_epi16(weigh(_mm256_unpacklo_epi8(photo, zero), _mm256_unpacklo_epi8(table, zero)),
                               weigh(_mm256_unpackhi_epi8(photo, zero), _mm256_unpackhi_epi8(table, zero)));
}
// The photo's alpha back on converted colours, as carried_alpha does.
inline vint carried_alpha(vint photo, vint converted)
{
    // The product is at most 65025, which a float holds exactly; the truncating conversion below
    // then matches the scalar cast.
    const vint product = _mm256_mullo_epi32(shr(photo, 24), shr(converted, 24));
    const vint alpha = _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(product), _mm256_set1_ps(0.003921569f)));
    return or_(and_(converted, set1(colour_bits)), shl(alpha, 24));
}
#else
inline vint weigh_bytes(vint photo, vint table, int strength)
{
    const vint zero = _mm_setzero_si128();
    // The same 16-bit bound holds as in the wider build: strengths outside 0 .. 256 must not get
    // here.
    const vint photo_weight = _mm_set1_epi16(static_cast<short>(256 - strength));
    const vint table_weight = _mm_set1_epi16(static_cast<short>(strength));
    const auto weigh = [&](vint photo_words, vint table_words) {
        return _mm_add_epi16(_mm_srli_epi16(_mm_mullo_epi16(photo_words, photo_weight), 8),
                             _mm_srli_epi16(_mm_mullo_epi16(table_words, table_weight), 8));
    };
    return _mm_packus_epi16(weigh(_mm_unpacklo_epi8(photo, zero), _mm_unpacklo_epi8(table, zero)),
                            weigh(_mm_unpackhi_epi8(photo, zero), _mm_unpackhi_epi8(table, zero)));
}
inline vint carried_alpha(vint photo, vint converted)
{
    // Both alphas are below 256, so the 16-bit product of each lane's low half is the whole product.
    const vint product = _mm_mullo_epi16(shr(photo, 24), shr(converted, 24));
    // The upper half of each lane is zero after the 16-bit multiplication, so the lane reads
    // correctly as a 32-bit number.
    const vint alpha = _mm_cvttps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(product), _mm_set1_ps(0.003921569f)));
    return or_(and_(converted, set1(colour_bits)), shl(alpha, 24));
}
#endif

// lanes pixels of the partial-strength photo view, for strengths 0 .. 256.
inline vint photo_partial_lanes(const kernel_inputs& inputs, vint photo, int strength)
{
    const vint index_bits = set1(colour_bits);
    const vint table = gather(inputs.lut, and_(photo, index_bits));
    // The mixed alpha is masked off because the result serves as an index into the display table;
    // without that table, alpha 255 is set instead, as icc_entry does.
    const vint mixed = and_(weigh_bytes(photo, table, strength), index_bits);
    const vint converted = inputs.icc_lut ? gather(inputs.icc_lut, mixed) : or_(mixed, set1(alpha_bits));
    return carried_alpha(photo, converted);
}

// Takes one of four paths: a plain copy, the display table alone, the lookup table at full
// strength, or a partial mix. Whole groups go through the vector loop and the rest through the
// scalar one: a width of 21 makes two groups of eight and 5 single pixels. The tint then runs over
// the finished row.
void photo_row(const kernel_inputs& inputs, const pixel_argb* photo, pixel_argb* out, int width)
{
    // Ends a scalar pixel as the vector carried_alpha ends a group: converted colour, photo's
    // alpha.
    const auto finish = [&](int x, pixel_argb converted) {
        converted.alpha = static_cast<uint8_t>(carried_alpha(photo[x].alpha, converted.alpha));
        out[x] = converted;
    };
    const vint index_bits = set1(colour_bits);
    if (!inputs.lut_active && inputs.icc_lut == nullptr)
    {
        // Without a table the colours stay and carried_alpha(a, 255) is a for
        // every a: the photo's own row, as a step to a photo shows it.
        std::memcpy(out, photo, static_cast<std::size_t>(width) * sizeof(pixel_argb));
    }
    else if (!inputs.lut_active)
    {
        int x = 0;
        for (; x + lanes <= width; x += lanes)
        {
            const vint pixels = load(photo + x);
            store(out + x, carried_alpha(pixels, gather(inputs.icc_lut, and_(pixels, index_bits))));
        }
        for (; x < width; ++x)
            finish(x, icc_entry(inputs, colour_index(photo[x])));
    }
    else if (lut_strength_1024(inputs.lut_position) == 1024)
    {
        int x = 0;
        for (; x + lanes <= width; x += lanes)
        {
            const vint pixels = load(photo + x);
            // The lookup table's alpha must go before its colour can index the display table.
            const vint table = and_(gather(inputs.lut, and_(pixels, index_bits)), index_bits);
            const vint converted = inputs.icc_lut ? gather(inputs.icc_lut, table) : or_(table, set1(alpha_bits));
            store(out + x, carried_alpha(pixels, converted));
        }
        for (; x < width; ++x)
            finish(x, icc_entry(inputs, colour_index(inputs.lut[colour_index(photo[x])])));
    }
    else
    {
        // Position 50000 gives 128, an even mix. Position 99950 rounds to 256 although it missed
        // the full-strength branch, where it truncates to 1023; the photo's weight is then 0.
        const int strength = lut_strength_256(inputs.lut_position);
        int x = 0;
        // Outside this range the 16-bit products of weigh_bytes could overflow, so x stays 0 and
        // the scalar loop takes the whole row.
        if (strength >= 0 && strength <= 256)
            for (; x + lanes <= width; x += lanes)
                store(out + x, photo_partial_lanes(inputs, load(photo + x), strength));
        for (; x < width; ++x)
            finish(x, photo_pixel_partial(inputs, photo[x], strength));
    }
    // The tint comes last, on colours already converted for display, and reads back what the paths
    // above wrote.
    if (inputs.tint_on)
        for (int x = 0; x < width; ++x)
            out[x] = tinted(out[x], *inputs.curves);
}

// ---- composite ----

// The colour step of the composite: lookup table and tint.
inline pixel_argb composite_colour(const kernel_inputs& inputs, pixel_argb photo, int strength_1024, float factor)
{
    if (inputs.lut_active)
    {
        // At full strength the whole entry replaces the pixel, alpha included, and the partial mix
        // blends alpha as a fourth byte; masking then starts from that alpha.
        const pixel_argb table = inputs.lut[colour_index(photo)];
        if (strength_1024 == 1024)
            photo = table;
        else
        {
            // Unlike the shifts of the photo view, this mix rounds once, on the sum: table 100 and
            // photo 200 at factor 0.25 give 25 + 150 = 175.
            const float rest = 1.0f - factor;
            uint8_t* c = &photo.blue;
            const uint8_t* l = &table.blue;
            for (int k = 0; k < 4; ++k)
            {
                const float mixed = static_cast<float>(l[k]) * factor + static_cast<float>(c[k]) * rest;
                c[k] = static_cast<uint8_t>(clamp_byte(round_to_int(mixed)));
            }
        }
    }
    if (inputs.tint_on)
        photo = tinted(photo, *inputs.curves);
    return photo;
}

// alpha = max(0, alpha - (255 - mask)).
inline pixel_argb masked(pixel_argb pixel, int mask)
{
    // Mask 255 keeps the alpha and mask 0 clears it; alpha 200 with mask 155 becomes 100. The
    // colour bytes are not scaled.
    const int alpha = pixel.alpha - (255 - mask);
    pixel.alpha = static_cast<uint8_t>(alpha < 0 ? 0 : alpha);
    return pixel;
}
}  // namespace

// Clips the band on the right and at the bottom to what photo and result both hold, and on the
// left to column 0. The top row is used as given, so it must not be negative.
void photo_view(const kernel_inputs& inputs, const zev::pixel_rows& result, band area)
{
    const int left = std::max(area.left, 0);
    const int right = std::min(area.right, std::min(result.width, inputs.photo.width) - 1);
    const int bottom = std::min(area.bottom, std::min(result.height, inputs.photo.height) - 1);
    // An empty span has to stop here: photo_row may hand the width to memcpy, where a negative one
    // would become a huge size.
    if (right < left)
        return;
    for (int y = area.top; y <= bottom; ++y)
        photo_row(inputs, inputs.photo.row(y) + left, result.argb_row(y) + left, right - left + 1);
}

// Draws the mask as opaque grey straight from the planes, without reading the photo. The band is
// not clipped, so it must lie within the result and the planes.
void mask_view(const kernel_inputs& inputs, const zev::pixel_rows& result, band area)
{
    const highlight_flags flags{inputs.highlight_partial, inputs.highlight_edits, inputs.highlight_stains,
                                inputs.polygons != nullptr};
    const vint grey_to_pixel_alpha = set1(alpha_bits);
    const vint partial_colour = set1(highlight_partial_colour);
    for (int y = area.top; y <= area.bottom; ++y)
    {
        const column_span span = crop_span(inputs.crop, y, area.left, area.right);
        // Widened before multiplying, so that the offset into a large plane does not overflow int.
        const int64_t row = static_cast<int64_t>(y) * inputs.plane_width;
        pixel_argb* out = result.argb_row(y);
        int x = area.left;
        // The right bound is inclusive, hence the - 1: for columns 0 to 20, groups of eight cover
        // 0 to 15 and the scalar loop does 16 to 20.
        for (; x + lanes - 1 <= area.right; x += lanes)
        {
            const int64_t offset = row + x;
            const vint mask = mask_lanes(inputs, offset, x, span);
            // Copies the mask into blue, green and red under a full alpha: 0x40 becomes
            // 0xFF404040.
            vint pixels = or_(or_(mask, shl(mask, 8)), or_(shl(mask, 16), grey_to_pixel_alpha));
            if (flags.partial)
            {
                // Fully clear and fully opaque mask values keep their grey; this is the scalar
                // test for 1 .. 254 turned round.
                const vint solid = or_(eq(mask, set1(0)), eq(mask, set1(255)));
                pixels = select(solid, pixels, mean_bytes(pixels, partial_colour));
            }
            store(out + x, edit_highlights(inputs, flags, offset, pixels));
        }
        for (; x <= area.right; ++x)
        {
            const int64_t offset = row + x;
            const uint32_t mask = static_cast<uint32_t>(mask_at(inputs, offset, x, span));
            uint32_t pixel = alpha_bits | mask << 16 | mask << 8 | mask;
            if (flags.partial && mask >= 1 && mask <= 254)
                pixel = mean_bytes(pixel, highlight_partial_colour);
            out[x] = pixel_argb(edit_highlights(inputs, flags, offset, x - area.left, pixel));
        }
    }
}

// Colours a row if needed, then lowers its alpha by the mask. Like mask_view it does not clip the
// band. ai_shadow and highlight work on the alpha this leaves in the result, so it has to run
// before them.
void composite(const kernel_inputs& inputs, const zev::pixel_rows& result, band area)
{
    const bool colour_step = inputs.lut_active || inputs.tint_on;
    const int strength_1024 = lut_strength_1024(inputs.lut_position);
    const float factor = lut_blend_factor(inputs.lut_position);
    const vint full = set1(255);
    for (int y = area.top; y <= area.bottom; ++y)
    {
        const column_span span = crop_span(inputs.crop, y, area.left, area.right);
        const int64_t row = static_cast<int64_t>(y) * inputs.plane_width;
        const pixel_argb* photo = inputs.photo.row(y);
        pixel_argb* out = result.argb_row(y);
        // With a colour step the row is coloured first and then masked in place.
        const pixel_argb* source = photo;
        if (colour_step)
        {
            // The colour step covers the whole row before any masking, as both mask loops read
            // their pixels through source.
            for (int x = area.left; x <= area.right; ++x)
                out[x] = composite_colour(inputs, photo[x], strength_1024, factor);
            source = out;
        }
        int x = area.left;
        for (; x + lanes - 1 <= area.right; x += lanes)
        {
            const vint mask = mask_lanes(inputs, row + x, x, span);
            // The amount 255 - mask sits in the alpha byte alone, so the colours lose 0.
            // Saturation stops at 0 as masked does: with mask 155, alpha 200 becomes 100 and alpha
            // 80 becomes 0.
            store(out + x, subs_bytes(load(source + x), shl(sub(full, mask), 24)));
        }
        for (; x <= area.right; ++x)
            out[x] = masked(source[x], mask_at(inputs, row + x, x, span));
    }
}

// Lays a black shadow behind the pixels already in the result, changing them in place, so a second
// run would darken them again. The shadow plane must be present, since it is read without a null
// test.
void ai_shadow(const kernel_inputs& inputs, const zev::pixel_rows& result, band area)
{
    const float strength = inputs.shadow_strength;
    for (int y = area.top; y <= area.bottom; ++y)
    {
        const uint8_t* shadow = inputs.shadow + static_cast<int64_t>(y) * inputs.plane_width;
        pixel_argb* out = result.argb_row(y);
        for (int x = area.left; x <= area.right; ++x)
        {
            const float product = static_cast<float>(shadow[x]) * strength;
            // A negative strength casts no shadow; a NaN one counts as full.
            const int shadow_alpha = !(product < 255.0f) ? 255 : product > 0.0f ? static_cast<int>(product) : 0;
            const float alpha = static_cast<float>(out[x].alpha) / 255.0f;
            // Only alpha 255 passes this limit, 254 / 255 being about 0.996; such a pixel hides
            // the shadow completely and stays as it is.
            if (alpha > 0.999f)
                continue;
            // Only alpha 0 is this small, since 1 / 255 is about 0.004. The pixel becomes black
            // with the shadow's alpha, and taking it out here keeps the division below away from a
            // total of 0.
            if (alpha < 0.001f)
            {
                out[x] = pixel_argb(static_cast<uint32_t>(shadow_alpha) << 24);
                continue;
            }
            // The shadow fills just the part the pixel leaves open. Pixel alpha 128 and shadow
            // alpha 128 add about 0.25 to 0.502, and the total of 0.752 is stored as 191.
            const float added = (static_cast<float>(shadow_alpha) / 255.0f) * (1.0f - alpha);
            const float total = alpha + added;
            const float inverse = 1.0f / total;
            pixel_argb& pixel = out[x];
            // Black adds no colour, so each channel is only scaled by alpha / total: in that
            // example 200 becomes 133. Alpha is written last, but the factors were taken from its
            // old value beforehand.
            pixel.blue = static_cast<uint8_t>(static_cast<int>(static_cast<float>(pixel.blue) * alpha * inverse));
            pixel.green = static_cast<uint8_t>(static_cast<int>(static_cast<float>(pixel.green) * alpha * inverse));
            pixel.red = static_cast<uint8_t>(static_cast<int>(static_cast<float>(pixel.red) * alpha * inverse));
            pixel.alpha = static_cast<uint8_t>(std::min(255, static_cast<int>(total * 255.0f)));
        }
    }
}

// Tints pixels of the finished composite in place. It takes partial transparency from the result's
// alpha, where mask_view takes it from the mask value.
void highlight(const kernel_inputs& inputs, const zev::pixel_rows& result, band area)
{
    const highlight_flags flags{inputs.highlight_partial, inputs.highlight_edits, inputs.highlight_stains,
                                inputs.polygons != nullptr};
    if (!flags.partial && !flags.edits && !flags.stains)
        return;
    const vint partial_colour = set1(highlight_partial_colour);
    for (int y = area.top; y <= area.bottom; ++y)
    {
        const int64_t row = static_cast<int64_t>(y) * inputs.plane_width;
        pixel_argb* out = result.argb_row(y);
        int x = area.left;
        for (; x + lanes - 1 <= area.right; x += lanes)
        {
            vint pixels = load(out + x);
            if (flags.partial)
            {
                const vint alpha = shr(pixels, 24);
                // Alpha 254 counts as opaque here, so the highlighted range is 1 .. 253, one value
                // shorter than in mask_view; the scalar loop below must keep the same limits.
                const vint outside = or_(eq(alpha, set1(0)), gt(alpha, set1(253)));
                // The mean covers alpha too, and the highlight colour's alpha is 255: alpha 101
                // becomes 178. The test above therefore has to use the alpha from before this
                // step.
                pixels = select(outside, pixels, mean_bytes(pixels, partial_colour));
            }
            store(out + x, edit_highlights(inputs, flags, row + x, pixels));
        }
        for (; x <= area.right; ++x)
        {
            // Works on a copy of the pixel, so alpha is read once, before any highlight changes
            // it.
            uint32_t pixel = out[x].argb();
            const uint32_t alpha = pixel >> 24;
            if (flags.partial && alpha >= 1 && alpha <= 253)
                pixel = mean_bytes(pixel, highlight_partial_colour);
            // The distance counts from the band's left edge and not from the start of this tail,
            // which carries the stain colours on from the last vector group.
            out[x] = pixel_argb(edit_highlights(inputs, flags, row + x, x - area.left, pixel));
        }
    }
}
}  // namespace vel::kernels::VELTRIM_SIMD_NS
