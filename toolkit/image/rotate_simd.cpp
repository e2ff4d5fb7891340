// Compiled twice (see rotate_kernel.h): VELTRIM_SIMD_NS is "baseline" or
// "avx2". Every pixel follows the same arithmetic in both builds: the source
// position (sx, sy) = centre + (dx c + dy s, -dx s + dy c) in single
// precision, nearest sampling rounds it half to even, bilinear sampling mixes
// the four neighbours (clamped to the edge) with weights from the unclamped
// position and rounds half to even.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include <immintrin.h>

#include "toolkit/image/rotate_kernel.h"

namespace zev::rotate_kernel
{
namespace VELTRIM_SIMD_NS
{
namespace
{
inline int round_to_int(float value)
{
    return _mm_cvtss_si32(_mm_set_ss(value));  // half to even; out of range gives INT_MIN
}

inline int truncate_to_int(float value)
{
    return _mm_cvttss_si32(_mm_set_ss(value));
}

inline int clamp_to(int value, int last)
{
    return value < 0 ? 0 : (value > last ? last : value);
}

struct turn
{
    float c;
    float s;
    float cx;
    float cy;
};

// The three-channel kind rounds every product, half up, before adding.
inline int round_product(float product)
{
    return static_cast<int>(std::floor(static_cast<double>(product) + 0.5));
}

// One target pixel of Bytes bytes from source position (sx, sy).
template <int Bytes>
void sample(const pixel_rows& source, float sx, float sy, bool bilinear, unsigned char* out)
{
    const int last_x = source.width - 1;
    const int last_y = source.height - 1;
    constexpr int bytes = Bytes;
    if (!bilinear)
    {
        const int x = clamp_to(round_to_int(sx), last_x);
        const int y = clamp_to(round_to_int(sy), last_y);
        std::memcpy(out, source.data + y * source.pitch + int64_t(x) * bytes, bytes);
        return;
    }
    const float floor_x = std::floor(sx);
    const float floor_y = std::floor(sy);
    const float fx = sx - floor_x;
    const float fy = sy - floor_y;
    const int x0 = truncate_to_int(floor_x);
    const int y0 = truncate_to_int(floor_y);
    const int64_t left = int64_t(clamp_to(x0, last_x)) * bytes;
    const int64_t right = int64_t(clamp_to(x0 == INT_MIN ? x0 : x0 + 1, last_x)) * bytes;
    const unsigned char* top = source.data + clamp_to(y0, last_y) * source.pitch;
    const unsigned char* bottom = source.data + clamp_to(y0 == INT_MIN ? y0 : y0 + 1, last_y) * source.pitch;
    const float wy = 1.0f - fy;
    const float wx = 1.0f - fx;
    if constexpr (bytes == 3)
    {
        for (int c = 0; c < 3; ++c)
        {
            const int l = std::min(255, round_product(float(top[left + c]) * wy) + round_product(float(bottom[left + c]) * fy));
            const int r = std::min(255, round_product(float(top[right + c]) * wy) + round_product(float(bottom[right + c]) * fy));
            out[c] = static_cast<unsigned char>(std::min(255, round_product(float(l) * wx) + round_product(float(r) * fx)));
        }
    }
    else
    {
    for (int c = 0; c < bytes; ++c)
    {
        const float l = wy * float(top[left + c]) + fy * float(bottom[left + c]);
        const float r = wy * float(top[right + c]) + fy * float(bottom[right + c]);
        const float v = l * wx + r * fx;
        out[c] = static_cast<unsigned char>(std::clamp(round_to_int(v), 0, 255));
    }
    }
}

template <int Bytes>
inline void sample_at(const pixel_rows& source, const pixel_rows& target, const turn& t, int x, int y, bool bilinear)
{
    const float dx = float(x) - t.cx;
    const float dy = float(y) - t.cy;
    const float sx = t.cx + (dx * t.c + dy * t.s);
    const float sy = t.cy + (dx * (-t.s) + dy * t.c);
    sample<Bytes>(source, sx, sy, bilinear, target.data + y * target.pitch + int64_t(x) * Bytes);
}

#if defined(VELTRIM_SIMD_AVX2)
// Gathers address the source with 32-bit byte offsets.
bool gatherable(const pixel_rows& source)
{
    const int64_t span = int64_t(source.height - 1) * source.pitch + int64_t(source.width) * source.bytes_per_pixel;
    return span >= 4 && span <= INT_MAX - 64;
}

inline __m256i clamp8(__m256i value, __m256i last)
{
    return _mm256_min_epi32(_mm256_max_epi32(value, _mm256_setzero_si256()), last);
}

// Eight 32-bit words at byte offsets. One-byte sources keep the lowest byte;
// near the end of the image the word is read from further back and shifted,
// so no read passes the last pixel.
template <int Bytes>
inline __m256i gather(const pixel_rows& source, __m256i offsets, __m256i last_word)
{
    const int* base = reinterpret_cast<const int*>(source.data);
    if constexpr (Bytes == 4)
        return _mm256_i32gather_epi32(base, offsets, 1);
    const __m256i safe = _mm256_min_epi32(offsets, last_word);
    const __m256i shift = _mm256_slli_epi32(_mm256_sub_epi32(offsets, safe), 3);
    return _mm256_and_si256(_mm256_srlv_epi32(_mm256_i32gather_epi32(base, safe, 1), shift), _mm256_set1_epi32(0xFF));
}

// Eight source words (4 bytes) or bytes (1 byte) at byte offsets, loaded one
// by one: gathers are microcoded, and slow, on many processors.
template <int Bytes>
inline __m256i load_eight(const unsigned char* base, const int* at)
{
    if constexpr (Bytes == 4)
    {
        auto word = [base](int offset) {
            int value;
            std::memcpy(&value, base + offset, 4);
            return value;
        };
        return _mm256_setr_epi32(word(at[0]), word(at[1]), word(at[2]), word(at[3]), word(at[4]), word(at[5]),
                                 word(at[6]), word(at[7]));
    }
    return _mm256_setr_epi32(base[at[0]], base[at[1]], base[at[2]], base[at[3]], base[at[4]], base[at[5]],
                             base[at[6]], base[at[7]]);
}

// The pixels at eight offsets and their right-hand neighbours (which lie in
// the same row): first and second.
template <int Bytes>
inline void load_eight_pairs(const unsigned char* base, const int* at, __m256i& first, __m256i& second)
{
    if constexpr (Bytes == 4)
    {
        auto pair = [base](int offset) {
            long long value;
            std::memcpy(&value, base + offset, 8);
            return value;
        };
        // Lanes hold pixels 0, 1, 4, 5 and 2, 3, 6, 7 so that the even and
        // odd words of each 128-bit half come out in pixel order.
        const __m256 a = _mm256_castsi256_ps(_mm256_set_epi64x(pair(at[5]), pair(at[4]), pair(at[1]), pair(at[0])));
        const __m256 b = _mm256_castsi256_ps(_mm256_set_epi64x(pair(at[7]), pair(at[6]), pair(at[3]), pair(at[2])));
        first = _mm256_castps_si256(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
        second = _mm256_castps_si256(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
    }
    else
    {
        auto pair = [base](int offset) {
            unsigned short value;
            std::memcpy(&value, base + offset, 2);
            return int(value);
        };
        const __m256i both = _mm256_setr_epi32(pair(at[0]), pair(at[1]), pair(at[2]), pair(at[3]), pair(at[4]),
                                               pair(at[5]), pair(at[6]), pair(at[7]));
        first = _mm256_and_si256(both, _mm256_set1_epi32(0xFF));
        second = _mm256_srli_epi32(both, 8);
    }
}

// Where the eight pixels' top-left neighbours lie in one source row within
// eight pixels of the first one's (small turns), all four neighbours come
// from two loads per row and a permutation each. Inside the image only (the
// caller checks), four-byte pixels.
inline bool one_row_run(const pixel_rows& source, __m256i x0, __m256i y0, __m256i& tl, __m256i& tr, __m256i& bl,
                        __m256i& br)
{
    const int first_x = _mm256_cvtsi256_si32(x0);
    const __m256i first_y = _mm256_permutevar8x32_epi32(y0, _mm256_setzero_si256());
    const __m256i at = _mm256_sub_epi32(x0, _mm256_set1_epi32(first_x));
    // Unsigned: offsets below 0 count as far beyond 7.
    const bool near = _mm256_movemask_epi8(_mm256_cmpeq_epi32(_mm256_min_epu32(at, _mm256_set1_epi32(7)), at)) == -1;
    if (!near || _mm256_movemask_epi8(_mm256_cmpeq_epi32(y0, first_y)) != -1 || first_x + 8 > source.width - 1)
        return false;
    const unsigned char* top = source.data + int64_t(_mm256_cvtsi256_si32(y0)) * source.pitch + int64_t(first_x) * 4;
    const unsigned char* bottom = top + source.pitch;
    // The rows below are read by the coming result rows; on a slant the
    // hardware does not see that coming.
    _mm_prefetch(reinterpret_cast<const char*>(bottom + 2 * source.pitch), _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(bottom + 2 * source.pitch + 32), _MM_HINT_T0);
    auto load = [](const unsigned char* from) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(from)); };
    tl = _mm256_permutevar8x32_epi32(load(top), at);
    tr = _mm256_permutevar8x32_epi32(load(top + 4), at);
    bl = _mm256_permutevar8x32_epi32(load(bottom), at);
    br = _mm256_permutevar8x32_epi32(load(bottom + 4), at);
    return true;
}

template <int Bytes>
inline __m256i column_offsets(__m256i x)
{
    return Bytes == 4 ? _mm256_slli_epi32(x, 2) : x;
}

inline __m256 channel(__m256i words, int shift)
{
    return _mm256_cvtepi32_ps(_mm256_and_si256(_mm256_srli_epi32(words, shift), _mm256_set1_epi32(0xFF)));
}

// Byte C of each word, as a float: one shuffle instead of a shift and a mask.
template <int C>
inline __m256 channel_of(__m256i words)
{
    constexpr char z = char(0x80);  // a shuffle index that gives 0
    constexpr char a = char(C), b = char(4 + C), d = char(8 + C), e = char(12 + C);
    return _mm256_cvtepi32_ps(_mm256_shuffle_epi8(
        words, _mm256_setr_epi8(a, z, z, z, b, z, z, z, d, z, z, z, e, z, z, z, a, z, z, z, b, z, z, z, d, z, z, z,
                                e, z, z, z)));
}

// The bilinear value, rounded half to even (unclamped).
inline __m256i mixed_words(__m256 tl, __m256 tr, __m256 bl, __m256 br, __m256 fx, __m256 fy, __m256 wx, __m256 wy)
{
    const __m256 l = _mm256_add_ps(_mm256_mul_ps(wy, tl), _mm256_mul_ps(fy, bl));
    const __m256 r = _mm256_add_ps(_mm256_mul_ps(wy, tr), _mm256_mul_ps(fy, br));
    const __m256 v = _mm256_add_ps(_mm256_mul_ps(l, wx), _mm256_mul_ps(r, fx));
    return _mm256_cvtps_epi32(v);
}

inline __m256i mix(__m256 tl, __m256 tr, __m256 bl, __m256 br, __m256 fx, __m256 fy, __m256 wx, __m256 wy)
{
    return clamp8(mixed_words(tl, tr, bl, br, fx, fy, wx, wy), _mm256_set1_epi32(255));
}

template <int Bytes>
void rotate_row_groups(const pixel_rows& source, const pixel_rows& target, const turn& t, int y, int& x, int right,
                       bool bilinear, bool stream)
{
    const __m256 lanes = _mm256_setr_ps(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256 cx = _mm256_set1_ps(t.cx);
    const __m256 cy = _mm256_set1_ps(t.cy);
    const __m256 c = _mm256_set1_ps(t.c);
    const __m256 minus_s = _mm256_set1_ps(-t.s);
    const float dy = float(y) - t.cy;
    const __m256 dy_s = _mm256_set1_ps(dy * t.s);
    const __m256 dy_c = _mm256_set1_ps(dy * t.c);
    const __m256i last_x = _mm256_set1_epi32(source.width - 1);
    const __m256i last_y = _mm256_set1_epi32(source.height - 1);
    const __m256i pitch = _mm256_set1_epi32(static_cast<int>(source.pitch));
    const __m256i one = _mm256_set1_epi32(1);
    const __m256i minus_one = _mm256_set1_epi32(-1);
    const int span = static_cast<int>(int64_t(source.height - 1) * source.pitch + source.width * Bytes);
    const __m256i last_word = _mm256_set1_epi32(span - 4);
    unsigned char* row = target.data + y * target.pitch;
    if (stream)
    {
        // Pixel by pixel up to the alignment of the streaming stores.
        constexpr std::uintptr_t store_bytes = Bytes == 4 ? 32 : 8;
        while (x <= right && (reinterpret_cast<std::uintptr_t>(row + int64_t(x) * Bytes) & (store_bytes - 1)) != 0)
            sample_at<Bytes>(source, target, t, x++, y, bilinear);
    }

    for (; x + 7 <= right; x += 8)
    {
        const __m256 dx = _mm256_sub_ps(_mm256_add_ps(_mm256_set1_ps(float(x)), lanes), cx);
        const __m256 sx = _mm256_add_ps(cx, _mm256_add_ps(_mm256_mul_ps(dx, c), dy_s));
        const __m256 sy = _mm256_add_ps(cy, _mm256_add_ps(_mm256_mul_ps(dx, minus_s), dy_c));
        __m256i result;
        if (!bilinear)
        {
            const __m256i xi = clamp8(_mm256_cvtps_epi32(sx), last_x);
            const __m256i yi = clamp8(_mm256_cvtps_epi32(sy), last_y);
            alignas(32) int at[8];
            _mm256_store_si256(reinterpret_cast<__m256i*>(at),
                               _mm256_add_epi32(_mm256_mullo_epi32(yi, pitch), column_offsets<Bytes>(xi)));
            result = load_eight<Bytes>(source.data, at);
        }
        else
        {
            const __m256 floor_x = _mm256_floor_ps(sx);
            const __m256 floor_y = _mm256_floor_ps(sy);
            const __m256 fx = _mm256_sub_ps(sx, floor_x);
            const __m256 fy = _mm256_sub_ps(sy, floor_y);
            const __m256 wx = _mm256_sub_ps(_mm256_set1_ps(1.0f), fx);
            const __m256 wy = _mm256_sub_ps(_mm256_set1_ps(1.0f), fy);
            const __m256i x0 = _mm256_cvttps_epi32(floor_x);
            const __m256i y0 = _mm256_cvttps_epi32(floor_y);
            const __m256i left = column_offsets<Bytes>(clamp8(x0, last_x));
            const __m256i right_column = column_offsets<Bytes>(clamp8(_mm256_add_epi32(x0, one), last_x));
            const __m256i top = _mm256_mullo_epi32(clamp8(y0, last_y), pitch);
            const __m256i bottom = _mm256_mullo_epi32(clamp8(_mm256_add_epi32(y0, one), last_y), pitch);
            __m256i tl, tr, bl, br;
            // Inside the image each pixel's right neighbour is the next one in
            // its row: two loads per row pair. At the edges, where neighbours
            // are clamped, gather them one by one.
            const __m256i inside = _mm256_and_si256(
                _mm256_and_si256(_mm256_cmpgt_epi32(x0, minus_one), _mm256_cmpgt_epi32(last_x, x0)),
                _mm256_and_si256(_mm256_cmpgt_epi32(y0, minus_one), _mm256_cmpgt_epi32(last_y, y0)));
            if (Bytes == 4 && _mm256_movemask_epi8(inside) == -1 && one_row_run(source, x0, y0, tl, tr, bl, br))
            {
            }
            else if (_mm256_movemask_epi8(inside) == -1)
            {
                alignas(32) int upper[8];
                alignas(32) int lower[8];
                _mm256_store_si256(reinterpret_cast<__m256i*>(upper), _mm256_add_epi32(top, left));
                _mm256_store_si256(reinterpret_cast<__m256i*>(lower), _mm256_add_epi32(bottom, left));
                _mm_prefetch(reinterpret_cast<const char*>(source.data + lower[0] + 2 * source.pitch), _MM_HINT_T0);
                load_eight_pairs<Bytes>(source.data, upper, tl, tr);
                load_eight_pairs<Bytes>(source.data, lower, bl, br);
            }
            else
            {
                tl = gather<Bytes>(source, _mm256_add_epi32(top, left), last_word);
                tr = gather<Bytes>(source, _mm256_add_epi32(top, right_column), last_word);
                bl = gather<Bytes>(source, _mm256_add_epi32(bottom, left), last_word);
                br = gather<Bytes>(source, _mm256_add_epi32(bottom, right_column), last_word);
            }
            if constexpr (Bytes == 1)
            {
                result = mix(channel(tl, 0), channel(tr, 0), channel(bl, 0), channel(br, 0), fx, fy, wx, wy);
            }
            else
            {
                auto channel_words = [&](auto c) {
                    constexpr int C = decltype(c)::value;
                    return mixed_words(channel_of<C>(tl), channel_of<C>(tr), channel_of<C>(bl), channel_of<C>(br), fx,
                                       fy, wx, wy);
                };
                const __m256i value[4] = {channel_words(std::integral_constant<int, 0>()),
                                          channel_words(std::integral_constant<int, 1>()),
                                          channel_words(std::integral_constant<int, 2>()),
                                          channel_words(std::integral_constant<int, 3>())};
                // The saturating packs clamp to 0 ... 255 as clamp8 does;
                // per 128-bit lane they leave channel-major bytes of four
                // pixels, which the shuffle turns into pixels.
                const __m256i bytes = _mm256_packus_epi16(_mm256_packs_epi32(value[0], value[1]),
                                                          _mm256_packs_epi32(value[2], value[3]));
                result = _mm256_shuffle_epi8(bytes, _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11,
                                                                     15, 0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3,
                                                                     7, 11, 15));
            }
        }
        if constexpr (Bytes == 4)
        {
            __m256i* const at = reinterpret_cast<__m256i*>(row + int64_t(x) * 4);
            if (stream)
                _mm256_stream_si256(at, result);
            else
                _mm256_storeu_si256(at, result);
        }
        else
        {
            const __m128i words = _mm_packs_epi32(_mm256_castsi256_si128(result), _mm256_extracti128_si256(result, 1));
            const __m128i bytes = _mm_packus_epi16(words, words);
            if (stream)
                _mm_stream_si64(reinterpret_cast<long long*>(row + x), _mm_cvtsi128_si64(bytes));
            else
                _mm_storel_epi64(reinterpret_cast<__m128i*>(row + x), bytes);
        }
    }
}
#else
// Coordinates of four columns at a time; the pixels are sampled one by one.
template <int Bytes>
void rotate_row_groups(const pixel_rows& source, const pixel_rows& target, const turn& t, int y, int& x, int right,
                       bool bilinear)
{
    const __m128 lanes = _mm_setr_ps(0, 1, 2, 3);
    const __m128 cx = _mm_set1_ps(t.cx);
    const __m128 cy = _mm_set1_ps(t.cy);
    const __m128 c = _mm_set1_ps(t.c);
    const __m128 minus_s = _mm_set1_ps(-t.s);
    const float dy = float(y) - t.cy;
    const __m128 dy_s = _mm_set1_ps(dy * t.s);
    const __m128 dy_c = _mm_set1_ps(dy * t.c);
    unsigned char* row = target.data + y * target.pitch;
    alignas(16) float sx[4];
    alignas(16) float sy[4];
    for (; x + 3 <= right; x += 4)
    {
        const __m128 dx = _mm_sub_ps(_mm_add_ps(_mm_set1_ps(float(x)), lanes), cx);
        _mm_store_ps(sx, _mm_add_ps(cx, _mm_add_ps(_mm_mul_ps(dx, c), dy_s)));
        _mm_store_ps(sy, _mm_add_ps(cy, _mm_add_ps(_mm_mul_ps(dx, minus_s), dy_c)));
        for (int i = 0; i < 4; ++i)
            sample<Bytes>(source, sx[i], sy[i], bilinear, row + int64_t(x + i) * Bytes);
    }
}
#endif

template <int Bytes>
void rotate_rows_of(const pixel_rows& source, const pixel_rows& target, int left, int top, int right, int bottom,
                    float theta, bool bilinear, bool stream)
{
    const turn t{std::cos(theta), std::sin(theta), float(target.width) * 0.5f, float(target.height) * 0.5f};
#if defined(VELTRIM_SIMD_AVX2)
    const bool groups = Bytes != 3 && gatherable(source);
#endif
    for (int y = top; y <= bottom; ++y)
    {
        int x = left;
#if defined(VELTRIM_SIMD_AVX2)
        if constexpr (Bytes != 3)
            if (groups)
                rotate_row_groups<Bytes>(source, target, t, y, x, right, bilinear, stream);
#else
        (void)stream;
        rotate_row_groups<Bytes>(source, target, t, y, x, right, bilinear);
#endif
        for (; x <= right; ++x)
            sample_at<Bytes>(source, target, t, x, y, bilinear);
    }
#if defined(VELTRIM_SIMD_AVX2)
    if (stream)
        _mm_sfence();
#endif
}
}  // namespace

void rotate_rows(const pixel_rows& source, const pixel_rows& target, int left, int top, int right, int bottom,
                 float theta, bool bilinear, bool stream)
{
    switch (source.bytes_per_pixel)
    {
    case 1: rotate_rows_of<1>(source, target, left, top, right, bottom, theta, bilinear, stream); break;
    case 3: rotate_rows_of<3>(source, target, left, top, right, bottom, theta, bilinear, stream); break;
    case 4: rotate_rows_of<4>(source, target, left, top, right, bottom, theta, bilinear, stream); break;
    default: break;  // no kernel: the caller refuses such depths
    }
}
}  // namespace VELTRIM_SIMD_NS
}  // namespace zev::rotate_kernel
