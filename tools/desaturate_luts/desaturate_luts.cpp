// Generates the three desaturation tables the program embeds as
// ":/images/LUT_desaturate_red.3dl", "..._green.3dl" and "..._blue.3dl".
//
//   desaturate_luts <folder>          writes the three files into folder
//   desaturate_luts --check <folder>  exits 1 when a file there differs
//
// Each table is a 17-point ".3dl" file with 10-bit values. Lattice point k of
// an axis stands for the value x(k) = min(64 k, 1023). For an input colour
// c = (R, G, B) the output is
//
//   base(c) = c + w(hue(c)) * (grey(c) - c)
//   out(c)  = quantise(base(c) + sum over anchors a of K(|c - a|) * (anchor(a) - base(a)))
//
// where
// - hue(c) is the HSV hue in degrees; neutral colours (R = G = B) have w = 0;
// - w is 1 inside the table's hue band [from, to], falls linearly to 0 over
//   fade_below degrees below it and fade_above degrees above it, 0 elsewhere:
//     red   [300, 360], fade 60 below, 60 above  (magenta and red turn grey)
//     green [120, 120], fade 120 below, 120 above
//     blue  [180, 240], fade 60 below, 120 above (cyan and blue turn grey)
// - grey(c) = wr R + wg G + wb B with weights that sum to 1, so neutral
//   colours stay as they are:
//     red   (540, 483, 0) / 1023
//     green (175.5, 672, 175.5) / 1023
//     blue  (355, 348, 320) / 1023
// - the anchors are the reference nodes listed in anchors() below (the
//   primaries, secondaries, mid grey and the light primary of each table),
//   K(d) = (1 - d / 8)^2 for a lattice distance d below 8 and 0 beyond, so
//   every anchor is met exactly (no two anchors are closer than 8 steps) and
//   its correction fades out smoothly around it;
// - quantise(v) rounds to the nearest multiple of 4 (the tables hold 8-bit
//   precision in 10-bit numbers) and limits to 0 ... 1016, so the largest
//   value is 1016 and readers derive the data maximum 1023.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
using colour = std::array<double, 3>;  // red, green, blue in file units

struct anchor
{
    std::array<int, 3> lattice;  // red, green, blue lattice points
    colour output;
};

struct table
{
    const char* name;
    const char* comment;
    double band_from, band_to, fade_below, fade_above;
    colour grey_weights;
    std::vector<anchor> anchors;
};

std::vector<table> tables()
{
    return {
        {"LUT_desaturate_red.3dl", "Desaturates red and magenta", 300, 360, 60, 60,
         {540.0 / 1023, 483.0 / 1023, 0.0},
         {{{16, 0, 0}, {540, 540, 540}},
          {{0, 16, 0}, {0, 1016, 4}},
          {{0, 0, 16}, {0, 0, 1012}},
          {{16, 16, 0}, {996, 1000, 8}},
          {{0, 16, 16}, {0, 1016, 1012}},
          {{16, 0, 16}, {540, 540, 540}},
          {{8, 8, 8}, {512, 512, 512}},
          {{16, 8, 8}, {780, 780, 780}}}},
        {"LUT_desaturate_green.3dl", "Desaturates green", 120, 120, 120, 120,
         {175.5 / 1023, 672.0 / 1023, 175.5 / 1023},
         {{{16, 0, 0}, {1012, 0, 0}},
          {{0, 16, 0}, {672, 672, 672}},
          {{0, 0, 16}, {0, 0, 1012}},
          {{16, 16, 0}, {840, 848, 296}},
          {{0, 16, 16}, {532, 732, 736}},
          {{16, 0, 16}, {1016, 0, 1012}},
          {{8, 8, 8}, {512, 512, 512}},
          {{8, 16, 8}, {848, 848, 848}}}},
        {"LUT_desaturate_blue.3dl", "Desaturates blue and cyan", 180, 240, 60, 120,
         {355.0 / 1023, 348.0 / 1023, 320.0 / 1023},
         {{{16, 0, 0}, {1012, 0, 0}},
          {{0, 16, 0}, {0, 1016, 4}},
          {{0, 0, 16}, {320, 320, 320}},
          {{16, 16, 0}, {1004, 1012, 4}},
          {{0, 16, 16}, {668, 668, 668}},
          {{16, 0, 16}, {780, 384, 780}},
          {{8, 8, 8}, {512, 512, 512}},
          {{8, 8, 16}, {668, 668, 668}}}},
    };
}

double lattice_value(int k)
{
    return std::min(64 * k, 1023);
}

double hue_degrees(const colour& c)
{
    const double high = std::max({c[0], c[1], c[2]});
    const double low = std::min({c[0], c[1], c[2]});
    const double chroma = high - low;
    double hue;
    if (high == c[0])
        hue = 60.0 * std::fmod((c[1] - c[2]) / chroma + 6.0, 6.0);
    else if (high == c[1])
        hue = 60.0 * ((c[2] - c[0]) / chroma + 2.0);
    else
        hue = 60.0 * ((c[0] - c[1]) / chroma + 4.0);
    return hue;
}

// Degrees from a to b going up, 0 ... 360.
double degrees_up(double a, double b)
{
    return std::fmod(b - a + 720.0, 360.0);
}

double band_weight(const table& t, const colour& c)
{
    if (c[0] == c[1] && c[1] == c[2])
        return 0.0;
    const double hue = hue_degrees(c);
    const double width = degrees_up(t.band_from, t.band_to);
    const double into = degrees_up(t.band_from, hue);
    if (into <= width)
        return 1.0;
    const double above = into - width;
    const double below = 360.0 - into;
    const double w_above = t.fade_above > 0 ? 1.0 - above / t.fade_above : 0.0;
    const double w_below = t.fade_below > 0 ? 1.0 - below / t.fade_below : 0.0;
    return std::clamp(std::max(w_above, w_below), 0.0, 1.0);
}

colour base(const table& t, const colour& c)
{
    const double grey = t.grey_weights[0] * c[0] + t.grey_weights[1] * c[1] + t.grey_weights[2] * c[2];
    const double w = band_weight(t, c);
    return {c[0] + w * (grey - c[0]), c[1] + w * (grey - c[1]), c[2] + w * (grey - c[2])};
}

colour input(const std::array<int, 3>& lattice)
{
    return {lattice_value(lattice[0]), lattice_value(lattice[1]), lattice_value(lattice[2])};
}

int quantise(double v)
{
    return static_cast<int>(std::clamp(4 * std::lround(v / 4.0), 0L, 1016L));
}

std::string generate(const table& t)
{
    std::ostringstream out;
    out << "# " << t.comment << " (generated by tools/desaturate_luts)\n3DMESH\nMesh 4 10\n";
    for (int k = 0; k <= 16; ++k)
        out << lattice_value(k) << (k < 16 ? " " : "\n");
    out << "\n";
    for (int r = 0; r <= 16; ++r)
        for (int g = 0; g <= 16; ++g)
            for (int b = 0; b <= 16; ++b)
            {
                const colour c = input({r, g, b});
                colour v = base(t, c);
                for (const anchor& a : t.anchors)
                {
                    const double d = std::sqrt(double((r - a.lattice[0]) * (r - a.lattice[0]) +
                                                      (g - a.lattice[1]) * (g - a.lattice[1]) +
                                                      (b - a.lattice[2]) * (b - a.lattice[2])));
                    if (d >= 8.0)
                        continue;
                    const double k = (1.0 - d / 8.0) * (1.0 - d / 8.0);
                    const colour at_anchor = base(t, input(a.lattice));
                    for (int i = 0; i < 3; ++i)
                        v[i] += k * (a.output[i] - at_anchor[i]);
                }
                out << quantise(v[0]) << ' ' << quantise(v[1]) << ' ' << quantise(v[2]) << '\n';
            }
    return out.str();
}
}  // namespace

int main(int argc, char* argv[])
{
    const bool check = argc == 3 && std::string(argv[1]) == "--check";
    if (argc != 2 && !check)
    {
        std::cerr << "usage: desaturate_luts [--check] <folder>\n";
        return 2;
    }
    const std::string folder = argv[argc - 1];
    int status = 0;
    for (const table& t : tables())
    {
        const std::string path = folder + "/" + t.name;
        const std::string text = generate(t);
        if (check)
        {
            std::ifstream file(path, std::ios::binary);
            std::ostringstream existing;
            existing << file.rdbuf();
            if (!file || existing.str() != text)
            {
                std::cerr << path << " differs from the generator's output\n";
                status = 1;
            }
            continue;
        }
        std::ofstream file(path, std::ios::binary);
        file << text;
        if (!file)
        {
            std::cerr << "cannot write " << path << "\n";
            status = 1;
        }
    }
    return status;
}
