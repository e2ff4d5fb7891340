// Alpha blending, band-parallel over the output's rows.
#include "toolkit/image/blend.h"

#include <emmintrin.h>

#include "toolkit/image/image_threaded_process.h"
#include "toolkit/image/pixel_depth.h"
#include "toolkit/image/pixel_rows.h"

namespace zev
{
namespace
{
// x / 255, exactly for 0 <= x <= 65534 (the products here reach 65025).
inline int divide_by_255(int x)
{
    // 254 gives (254 + 1 + 0) >> 8 = 0 and 255 gives 256 >> 8 = 1; the largest product, 65025,
    // gives (65025 + 1 + 254) >> 8 = 255.
    return (x + 1 + (x >> 8)) >> 8;
}

inline __m128i divide_by_255(__m128i x)
{
    // The sum peaks at 65280 for these products, so it fits an unsigned 16-bit lane. The shifts
    // must be logical: lanes above 32767 have their top bit set.
    return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(x, _mm_set1_epi16(1)), _mm_srli_epi16(x, 8)), 8);
}

// Two pixels widened to 16-bit lanes.
inline __m128i blend_two(__m128i bottom, __m128i top)
{
    const __m128i full = _mm_set1_epi16(255);
    // The top's alpha in every lane of its pixel.
    const __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(top, 0xFF), 0xFF);
    const __m128i rest = _mm_sub_epi16(full, alpha);
    // The weights add up to 255, so the sum of both products stays within 65025 and the low 16
    // bits kept by mullo are the whole value. Dividing once, after the sum, truncates once: bottom
    // 100, top 200, alpha 128 give 38300 / 255 = 150.
    const __m128i colour = divide_by_255(_mm_add_epi16(_mm_mullo_epi16(bottom, rest), _mm_mullo_epi16(top, alpha)));
    // Computed in all lanes but used only for alpha. Over an opaque bottom it stays 255; bottom
    // alpha 0 under top alpha 128 gives 255 - 255 x 127 / 255 = 128.
    const __m128i cover = _mm_sub_epi16(full, divide_by_255(_mm_mullo_epi16(_mm_sub_epi16(full, bottom), rest)));
    // The arguments run from the highest lane down, so the set lanes are 7 and 3, the alpha of
    // each pixel.
    const __m128i alpha_lanes = _mm_set_epi16(-1, 0, 0, 0, -1, 0, 0, 0);
    return _mm_or_si128(_mm_and_si128(alpha_lanes, cover), _mm_andnot_si128(alpha_lanes, colour));
}

void blend_row(const unsigned char* bottom, const unsigned char* top, unsigned char* out, int width)
{
    int x = 0;
    const __m128i zero = _mm_setzero_si128();
    for (; x + 4 <= width; x += 4)
    {
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom + 4 * x));
        const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top + 4 * x));
        const __m128i low = blend_two(_mm_unpacklo_epi8(b, zero), _mm_unpacklo_epi8(t, zero));
        const __m128i high = blend_two(_mm_unpackhi_epi8(b, zero), _mm_unpackhi_epi8(t, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * x), _mm_packus_epi16(low, high));
    }
    // The last one to three pixels, which a 16-byte load would overrun: a width of 10 leaves
    // pixels 8 and 9. The arithmetic must match blend_two, or the right edge would differ from the
    // rest of the row.
    for (; x < width; ++x)
    {
        const unsigned char* b = bottom + 4 * x;
        const unsigned char* t = top + 4 * x;
        unsigned char* o = out + 4 * x;
        const int a = t[3];
        for (int c = 0; c < 3; ++c)
            o[c] = static_cast<unsigned char>(divide_by_255(b[c] * (255 - a) + t[c] * a));
        o[3] = static_cast<unsigned char>(255 - divide_by_255((255 - b[3]) * (255 - a)));
    }
}

template <typename Impl>
void require_argb(const image_unified<Impl>& image, const char* what)
{
    require_pixel_depth(what, image.bytes_per_pixel(), {4});
}

template <typename Output>
void give_pixels(image_unified<Output>& output, int width, int height)
{
    if (!output.empty())
        return;
    if constexpr (std::is_same_v<Output, image_crossbreed>)
        output = image_unified<Output>(image_crossbreed(width, height, pixel_argb(0xFFFFFFFFu)));
    else
        output = image_unified<Output>(width, height);
}
}  // namespace

template <typename Bottom, typename Top, typename Output, typename Policy>
void image_blend_alpha(image_unified<Bottom>& bottom, image_unified<Top>& top, image_unified<Output>& output)
{
    static_assert(std::is_same_v<Policy, policy_alpha_mul>, "policy_alpha_mul is the one blend policy");
    require_argb(bottom, "image_blend_alpha (bottom)");
    require_argb(top, "image_blend_alpha (top)");
    // An empty output has no depth to check yet; it gets its pixels below.
    if (!output.empty())
        require_argb(output, "image_blend_alpha (output)");
    const int width = bottom.width();
    const int height = bottom.height();

    if (top.width() != width || top.height() != height)
        top = top.scaled_bilinear(width, height);
    give_pixels(output, width, height);
    if (output.width() != width || output.height() != height)
        output = output.scaled_bilinear(width, height);
    // Whatever the resizing could not allocate leaves nothing to blend into.
    if (output.width() != width || output.height() != height || top.width() != width || top.height() != height)
        return;

    // Row pointers are taken only after the resizing, which replaces whole images and would leave
    // earlier pointers stale, and before the bands start, so that the bands share them.
    const pixel_rows under = readable_rows(bottom);
    const pixel_rows over = readable_rows(top);
    const pixel_rows to = writable_rows(output);
    // Each band writes only its own output rows and reads the same rows of both inputs, so bands
    // need no locking. QRect's bottom() is the last row itself, hence the <= below.
    image_threaded_process(output, output.rect(), [&](image_unified<Output>&, QRect band) {
        for (int y = band.top(); y <= band.bottom(); ++y)
            blend_row(under.row(y), over.row(y), to.row(y), width);
    });
}

// The template's body is visible only in this source file, so a new combination of image kinds
// needs its own instantiation here to link.
template void image_blend_alpha<image_freeimage, image_freeimage, image_crossbreed, policy_alpha_mul>(
    image_unified<image_freeimage>&, image_unified<image_freeimage>&, image_unified<image_crossbreed>&);
template void image_blend_alpha<image_freeimage, image_freeimage, image_freeimage, policy_alpha_mul>(
    image_unified<image_freeimage>&, image_unified<image_freeimage>&, image_unified<image_freeimage>&);
}  // namespace zev
