// Per-pixel passes of the artificial drop shadow, compiled once per build
// (see simd_impl.h). Each works on the pixels [begin, end) of gapless images
// and truncates exactly like its scalar tail, so both builds give the same
// bytes.
#include "toolkit/filters/simd_impl.h"

namespace zev::filter_kernels::VELTRIM_SIMD_NS
{
namespace
{
// floor(value / 255) for value in 0 .. 65025: (value * 0x8081) >> 23.
inline unsigned divide_by_255(unsigned value)
{
    return (value * 0x8081u) >> 23;
}

inline unsigned char scaled_strength(unsigned char value, float strength)
{
    const float product = static_cast<float>(value) * strength;
    // Written so that a NaN product (0 times infinity) gives 255, as the
    // vector minimum does.
    return !(product < 255.0f) ? 255 : static_cast<unsigned char>(static_cast<int>(product));
}

#if defined(VELTRIM_SIMD_AVX2)
inline vint multiply_by_alpha(vint pixels16)
{
    // Each pixel's alpha (word 3 of its four words) to all four words.
    const vint alpha = _mm256_shufflehi_epi16(_mm256_shufflelo_epi16(pixels16, 0xFF), 0xFF);
    return _mm256_srli_epi16(_mm256_mulhi_epu16(_mm256_mullo_epi16(pixels16, alpha), _mm256_set1_epi16(-32639)),
                             7);
}
inline vint unpack_low_bytes(vint v) { return _mm256_unpacklo_epi8(v, zero()); }
inline vint unpack_high_bytes(vint v) { return _mm256_unpackhi_epi8(v, zero()); }
inline vint pack_words(vint a, vint b) { return _mm256_packus_epi16(a, b); }
inline vint adds_bytes(vint a, vint b) { return _mm256_adds_epu8(a, b); }
// lanes shadow bytes, one per 32-bit lane.
inline vint load_lane_bytes(const unsigned char* at)
{
    return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(at)));
}
#else
inline vint multiply_by_alpha(vint pixels16)
{
    const vint alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(pixels16, 0xFF), 0xFF);
    return _mm_srli_epi16(_mm_mulhi_epu16(_mm_mullo_epi16(pixels16, alpha), _mm_set1_epi16(-32639)), 7);
}
inline vint unpack_low_bytes(vint v) { return _mm_unpacklo_epi8(v, zero()); }
inline vint unpack_high_bytes(vint v) { return _mm_unpackhi_epi8(v, zero()); }
inline vint pack_words(vint a, vint b) { return _mm_packus_epi16(a, b); }
inline vint adds_bytes(vint a, vint b) { return _mm_adds_epu8(a, b); }
inline vint load_lane_bytes(const unsigned char* at) { return load_four_bytes(at); }
#endif
}  // namespace

void shadow_alpha(const pixel_argb* pixels, unsigned char* alpha, int64_t begin, int64_t end)
{
    int64_t i = begin;
    for (; i + group_bytes <= end; i += group_bytes)
    {
        const pixel_argb* at = pixels + i;
        store(alpha + i, narrow(generate([at](int j) { return shr32(load(at + j * lanes), 24); })));
    }
    for (; i < end; ++i)
        alpha[i] = pixels[i].alpha;
}

void shadow_threshold(unsigned char* values, int64_t begin, int64_t end)
{
    int64_t i = begin;
    const vint all = set1_bytes(-1);
    for (; i + group_bytes <= end; i += group_bytes)
        store(values + i, andnot(eq_bytes(load(values + i), zero()), all));
    for (; i < end; ++i)
        values[i] = values[i] == 0 ? 0 : 255;
}

void shadow_strength(unsigned char* values, int64_t begin, int64_t end, float strength)
{
    int64_t i = begin;
    const vfloat factor = fset1(strength);
    const vfloat most = fset1(255.0f);
    for (; i + group_bytes <= end; i += group_bytes)
    {
        const wide scaled =
            map(widen(load(values + i)), [&](vint part) { return truncate_int(fmin(fmul(to_float(part), factor), most)); });
        store(values + i, narrow(scaled));
    }
    for (; i < end; ++i)
        values[i] = scaled_strength(values[i], strength);
}

void shadow_combine(unsigned char* shadow, const unsigned char* mask, int64_t begin, int64_t end)
{
    int64_t i = begin;
    for (; i + group_bytes <= end; i += group_bytes)
        store(shadow + i, subs_bytes(load(shadow + i), load(mask + i)));
    for (; i < end; ++i)
        shadow[i] = shadow[i] > mask[i] ? static_cast<unsigned char>(shadow[i] - mask[i]) : 0;
}

void shadow_apply(pixel_argb* pixels, const unsigned char* shadow, int64_t begin, int64_t end)
{
    // Colours are multiplied by their alpha (premultiplied), and the shadow
    // is added to the alpha with saturation.
    int64_t i = begin;
    const vint colour_mask = set1(0x00FFFFFF);
    for (; i + lanes <= end; i += lanes)
    {
        const vint source = load(pixels + i);
        const vint multiplied = pack_words(multiply_by_alpha(unpack_low_bytes(source)),
                                           multiply_by_alpha(unpack_high_bytes(source)));
        const vint alpha = adds_bytes(andnot(colour_mask, source), shl32(load_lane_bytes(shadow + i), 24));
        store(pixels + i, or_(and_(multiplied, colour_mask), alpha));
    }
    for (; i < end; ++i)
    {
        pixel_argb& p = pixels[i];
        const unsigned a = p.alpha;
        p.blue = static_cast<uint8_t>(divide_by_255(p.blue * a));
        p.green = static_cast<uint8_t>(divide_by_255(p.green * a));
        p.red = static_cast<uint8_t>(divide_by_255(p.red * a));
        p.alpha = static_cast<uint8_t>(a + shadow[i] > 255 ? 255 : a + shadow[i]);
    }
}
}  // namespace zev::filter_kernels::VELTRIM_SIMD_NS
