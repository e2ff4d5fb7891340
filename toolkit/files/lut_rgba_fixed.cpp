#include "toolkit/files/lut_rgba_fixed.h"

#include <algorithm>
#include <cstring>

#include <emmintrin.h>

#include <QRect>

#include "toolkit/core/threaded_process.h"
#include "toolkit/files/lut_rgba_variable.h"

namespace zev
{
namespace
{
// Inputs above 246 move up by one so that 255 reaches the last lattice point
// (256) while 0 ... 246 keep their place.
int adjusted(int v)
{
    return std::clamp(v > 246 ? v + 1 : v, 0, 256);
}

struct axis
{
    int cell;
    int weight;  // in 1/256
};

axis split(int v)
{
    if (v == 256)
        return {15, 256};
    return {v >> 4, (v & 15) * 16};
}

// a + nearest((b - a) * weight / 256), ties to even: adding 127 plus the
// parity of the floored quotient before the (flooring) shift rounds halves to
// the even neighbour.
int step(int a, int b, int weight)
{
    const int product = (b - a) * weight;
    return a + ((product + 127 + ((product >> 8) & 1)) >> 8);
}

int channel(uint32_t node, int shift)
{
    return static_cast<int>((node >> shift) & 0xff);
}

// step() on 16-bit lanes, for weights 16 w (w = 0 ... 16): with d = (b - a) w,
// (16 d + 127 + parity) >> 8 is (d + 7 + parity) >> 4, parity being bit 4
// of d, so every product fits 16 bits.
inline __m128i step_lanes(__m128i a, __m128i b, __m128i w)
{
    const __m128i d = _mm_mullo_epi16(_mm_sub_epi16(b, a), w);
    const __m128i parity = _mm_and_si128(_mm_srai_epi16(d, 4), _mm_set1_epi16(1));
    return _mm_add_epi16(a, _mm_srai_epi16(_mm_add_epi16(_mm_add_epi16(d, _mm_set1_epi16(7)), parity), 4));
}

// Two neighbouring nodes, their channels in 16-bit lanes.
inline __m128i node_pair(const uint32_t* at)
{
    return _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(at)), _mm_setzero_si128());
}

// lookup() with the four channels side by side: the same steps, in the same
// order, on every channel at once.
inline uint32_t lookup_lanes(const uint32_t* nodes, int r, int g, int b)
{
    r = adjusted(r);
    g = adjusted(g);
    b = adjusted(b);
    // Cell and weight in sixteenths; 256 is the far end of the last cell.
    const int cr = r == 256 ? 15 : r >> 4, wr = r == 256 ? 16 : r & 15;
    const int cg = g == 256 ? 15 : g >> 4, wg = g == 256 ? 16 : g & 15;
    const int cb = b == 256 ? 15 : b >> 4, wb = b == 256 ? 16 : b & 15;
    const uint32_t* base = nodes + cr * 289 + cg * 17 + cb;
    const __m128i green0 = node_pair(base);        // red 0, green 0: blue 0 | blue 1
    const __m128i green1 = node_pair(base + 17);   // red 0, green 1
    const __m128i red1_green0 = node_pair(base + 289);
    const __m128i red1_green1 = node_pair(base + 306);
    // Along blue: lanes (red 0 | red 1) for green 0 and green 1.
    const __m128i wb_lanes = _mm_set1_epi16(static_cast<short>(wb));
    const __m128i blue_g0 = step_lanes(_mm_unpacklo_epi64(green0, red1_green0), _mm_unpackhi_epi64(green0, red1_green0),
                                       wb_lanes);
    const __m128i blue_g1 = step_lanes(_mm_unpacklo_epi64(green1, red1_green1), _mm_unpackhi_epi64(green1, red1_green1),
                                       wb_lanes);
    // Along red, then green.
    const __m128i along_red = step_lanes(_mm_unpacklo_epi64(blue_g0, blue_g1), _mm_unpackhi_epi64(blue_g0, blue_g1),
                                         _mm_set1_epi16(static_cast<short>(wr)));
    const __m128i value = step_lanes(along_red, _mm_srli_si128(along_red, 8), _mm_set1_epi16(static_cast<short>(wg)));
    return static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(value, value)));
}
}  // namespace

void lut_rgba_fixed::load_3dl(const QString& path)
{
    lut_rgba_variable table;
    table.load_3dl(path);
    std::vector<uint32_t> loaded(node_count);
    for (int r = 0; r < edge; ++r)
        for (int g = 0; g < edge; ++g)
            for (int b = 0; b < edge; ++b)
                loaded[b + edge * (g + edge * r)] = lut_pack(table.sample17(r, g, b));
    nodes = std::move(loaded);
}

uint32_t lut_rgba_fixed::lookup(int r, int g, int b) const
{
    r = adjusted(r);
    g = adjusted(g);
    b = adjusted(b);
    if (((r | g | b) & 15) == 0)
        return nodes[(r >> 4) * 289 + (g >> 4) * 17 + (b >> 4)];

    const axis ar = split(r), ag = split(g), ab = split(b);
    const uint32_t* base = nodes.data() + ar.cell * 289 + ag.cell * 17 + ab.cell;
    // corner[dr][dg][db]
    const uint32_t corner[2][2][2] = {{{base[0], base[1]}, {base[17], base[18]}},
                                      {{base[289], base[290]}, {base[306], base[307]}}};
    uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8)
    {
        // Along blue for each red and green point, then along red, then green.
        int along_blue[2][2];
        for (int dr = 0; dr < 2; ++dr)
            for (int dg = 0; dg < 2; ++dg)
                along_blue[dr][dg] =
                    step(channel(corner[dr][dg][0], shift), channel(corner[dr][dg][1], shift), ab.weight);
        const int along_red[2] = {step(along_blue[0][0], along_blue[1][0], ar.weight),
                                  step(along_blue[0][1], along_blue[1][1], ar.weight)};
        const int value = step(along_red[0], along_red[1], ag.weight);
        result |= uint32_t(value & 0xff) << shift;
    }
    return result;
}
void lut_rgba_fixed::apply(const uint32_t* in, uint32_t* out, int64_t count) const
{
    const uint32_t* table = nodes.data();
    for (int64_t i = 0; i < count; ++i)
    {
        const uint32_t pixel = in[i];
        out[i] = (lookup_lanes(table, int(pixel >> 16 & 255), int(pixel >> 8 & 255), int(pixel & 255)) & 0xffffffu) |
                 (pixel & 0xff000000u);
    }
}

void lut_rgba_fixed::expand(uint32_t* destination) const
{
    threaded_process(QRect(0, 0, 256, 256), [&](QRect band) {
        for (int r = band.top(); r <= band.bottom(); ++r)
            for (int g = 0; g < 256; ++g)
            {
                uint32_t* row = destination + (uint32_t(r) << 16 | uint32_t(g) << 8);
                for (int b = 0; b < 256; ++b)
                    row[b] = lookup_lanes(nodes.data(), r, g, b);
            }
    });
}
}  // namespace zev
