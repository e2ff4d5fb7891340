#include "toolkit/files/lut_rgba_fixed.h"

#include <algorithm>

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
    for (int64_t i = 0; i < count; ++i)
    {
        const uint32_t pixel = in[i];
        out[i] = (lookup(int(pixel >> 16 & 255), int(pixel >> 8 & 255), int(pixel & 255)) & 0xffffffu) |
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
                    row[b] = lookup(r, g, b);
            }
    });
}
}  // namespace zev
