// Compiled twice (see channels_kernel.h): VELTRIM_SIMD_NS is "baseline" or
// "avx2". Whole vectors of pixels go through the shuffles; the pixels left
// over at the end of a row, and those before the first aligned store of a
// streamed row, are moved one by one.
#include <cstdint>
#include <cstring>

#include <immintrin.h>

#include "toolkit/image/channels_kernel.h"

namespace zev::channel_kernel
{
namespace VELTRIM_SIMD_NS
{
namespace
{
inline void interleave_one(const unsigned char* blue, const unsigned char* green, const unsigned char* red,
                           unsigned char* out, int x)
{
    out[4 * x] = blue[x];
    out[4 * x + 1] = green[x];
    out[4 * x + 2] = red[x];
    out[4 * x + 3] = 255;
}

#if defined(VELTRIM_SIMD_AVX2)
constexpr int step = 32;  // pixels
constexpr std::uintptr_t store_bytes = 32;

inline void store(unsigned char* at, __m256i value, bool stream)
{
    if (stream)
        _mm256_stream_si256(reinterpret_cast<__m256i*>(at), value);
    else
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), value);
}

// 32 pixels.
inline void interleave_step(const unsigned char* blue, const unsigned char* green, const unsigned char* red,
                            unsigned char* out, bool stream)
{
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(blue));
    const __m256i g = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(green));
    const __m256i r = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(red));
    const __m256i a = _mm256_set1_epi8(-1);
    // Within each 128-bit lane: pixels 0-7 and 8-15 of the lane's 16.
    const __m256i bg_low = _mm256_unpacklo_epi8(b, g);
    const __m256i bg_high = _mm256_unpackhi_epi8(b, g);
    const __m256i ra_low = _mm256_unpacklo_epi8(r, a);
    const __m256i ra_high = _mm256_unpackhi_epi8(r, a);
    const __m256i p0 = _mm256_unpacklo_epi16(bg_low, ra_low);    // pixels 0-3 | 16-19
    const __m256i p1 = _mm256_unpackhi_epi16(bg_low, ra_low);    // 4-7 | 20-23
    const __m256i p2 = _mm256_unpacklo_epi16(bg_high, ra_high);  // 8-11 | 24-27
    const __m256i p3 = _mm256_unpackhi_epi16(bg_high, ra_high);  // 12-15 | 28-31
    store(out, _mm256_permute2x128_si256(p0, p1, 0x20), stream);
    store(out + 32, _mm256_permute2x128_si256(p2, p3, 0x20), stream);
    store(out + 64, _mm256_permute2x128_si256(p0, p1, 0x31), stream);
    store(out + 96, _mm256_permute2x128_si256(p2, p3, 0x31), stream);
}

// 32 pixels.
inline void deinterleave_step(const unsigned char* pixels, unsigned char* red, unsigned char* green,
                              unsigned char* blue, bool stream)
{
    // Per 128-bit lane: the four blues, greens, reds and alphas of its pixels.
    const __m256i gather = _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 0, 4, 8, 12, 1, 5,
                                            9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    // Then the lanes' quarters side by side: eight blues, greens, reds, alphas.
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    __m256i x[4];
    for (int i = 0; i < 4; ++i)
        x[i] = _mm256_permutevar8x32_epi32(
            _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(pixels + 32 * i)), gather),
            order);
    // x[i]: 64-bit words B, G, R, A of pixels 8i ... 8i + 7.
    const __m256i br01 = _mm256_unpacklo_epi64(x[0], x[1]);  // B 0-15 | R 0-15
    const __m256i ga01 = _mm256_unpackhi_epi64(x[0], x[1]);  // G 0-15 | A 0-15
    const __m256i br23 = _mm256_unpacklo_epi64(x[2], x[3]);
    const __m256i ga23 = _mm256_unpackhi_epi64(x[2], x[3]);
    store(red, _mm256_permute2x128_si256(br01, br23, 0x31), stream);
    store(green, _mm256_permute2x128_si256(ga01, ga23, 0x20), stream);
    if (blue != nullptr)
        store(blue, _mm256_permute2x128_si256(br01, br23, 0x20), stream);
}
#else
constexpr int step = 16;
constexpr std::uintptr_t store_bytes = 16;

inline void store(unsigned char* at, __m128i value, bool stream)
{
    if (stream)
        _mm_stream_si128(reinterpret_cast<__m128i*>(at), value);
    else
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at), value);
}

// 16 pixels.
inline void interleave_step(const unsigned char* blue, const unsigned char* green, const unsigned char* red,
                            unsigned char* out, bool stream)
{
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(blue));
    const __m128i g = _mm_loadu_si128(reinterpret_cast<const __m128i*>(green));
    const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(red));
    const __m128i a = _mm_set1_epi8(-1);
    const __m128i bg_low = _mm_unpacklo_epi8(b, g);
    const __m128i bg_high = _mm_unpackhi_epi8(b, g);
    const __m128i ra_low = _mm_unpacklo_epi8(r, a);
    const __m128i ra_high = _mm_unpackhi_epi8(r, a);
    store(out, _mm_unpacklo_epi16(bg_low, ra_low), stream);
    store(out + 16, _mm_unpackhi_epi16(bg_low, ra_low), stream);
    store(out + 32, _mm_unpacklo_epi16(bg_high, ra_high), stream);
    store(out + 48, _mm_unpackhi_epi16(bg_high, ra_high), stream);
}

// Byte `shift` / 8 of each 32-bit pixel of four vectors, packed into one.
inline __m128i channel_bytes(const __m128i* p, int shift)
{
    const __m128i low = _mm_set1_epi32(0xFF);
    const __m128i c0 = _mm_and_si128(_mm_srli_epi32(p[0], shift), low);
    const __m128i c1 = _mm_and_si128(_mm_srli_epi32(p[1], shift), low);
    const __m128i c2 = _mm_and_si128(_mm_srli_epi32(p[2], shift), low);
    const __m128i c3 = _mm_and_si128(_mm_srli_epi32(p[3], shift), low);
    return _mm_packus_epi16(_mm_packs_epi32(c0, c1), _mm_packs_epi32(c2, c3));
}

// 16 pixels.
inline void deinterleave_step(const unsigned char* pixels, unsigned char* red, unsigned char* green,
                              unsigned char* blue, bool stream)
{
    __m128i p[4];
    for (int i = 0; i < 4; ++i)
        p[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + 16 * i));
    store(red, channel_bytes(p, 16), stream);
    store(green, channel_bytes(p, 8), stream);
    if (blue != nullptr)
        store(blue, channel_bytes(p, 0), stream);
}
#endif
}  // namespace

void interleave(const unsigned char* blue, const unsigned char* green, const unsigned char* red, unsigned char* out,
                int width, bool stream)
{
    int x = 0;
    if (stream)
    {
        // Pixels are 4-byte aligned; step up to the alignment of the stores.
        while (x < width && (reinterpret_cast<std::uintptr_t>(out + 4 * x) & (store_bytes - 1)) != 0)
            interleave_one(blue, green, red, out, x++);
    }
    for (; x + step <= width; x += step)
        interleave_step(blue + x, green + x, red + x, out + 4 * x, stream);
    for (; x < width; ++x)
        interleave_one(blue, green, red, out, x);
}

void deinterleave(const unsigned char* pixels, unsigned char* red, unsigned char* green, unsigned char* blue,
                  int width, bool stream)
{
    auto one = [&](int x) {
        red[x] = pixels[4 * x + 2];
        green[x] = pixels[4 * x + 1];
        if (blue != nullptr)
            blue[x] = pixels[4 * x];
    };
    int x = 0;
    if (stream)
    {
        // Step up to the alignment of the stores; planes whose rows are not
        // aligned alike are written with ordinary stores.
        auto offset = [](const unsigned char* at) { return reinterpret_cast<std::uintptr_t>(at) & (store_bytes - 1); };
        stream = offset(red) == offset(green) && (blue == nullptr || offset(blue) == offset(red));
        while (stream && x < width && offset(red + x) != 0)
            one(x++);
    }
    for (; x + step <= width; x += step)
        deinterleave_step(pixels + 4 * x, red + x, green + x, blue ? blue + x : nullptr, stream);
    for (; x < width; ++x)
        one(x);
}
}  // namespace VELTRIM_SIMD_NS
}  // namespace zev::channel_kernel
