#include <algorithm>
#include <cmath>
#include <vector>

#include <QFile>

#include <gtest/gtest.h>

#include "tests/files/files_fixture.h"
#include "toolkit/files/lut_rgba_fixed.h"
#include "toolkit/files/lut_rgba_variable.h"

namespace
{
using zev::lut_rgba_fixed;

int index(int r, int g, int b)
{
    return b + 17 * g + 289 * r;
}

lut_rgba_fixed numbered()
{
    lut_rgba_fixed table;
    for (int i = 0; i < lut_rgba_fixed::node_count; ++i)
        table.nodes[i] = 0x80000000u | uint32_t(i) * 2654435761u >> 8;
    return table;
}

TEST(LutRgbaFixed, LatticeInputsGiveTheirNodeUnchanged)
{
    const lut_rgba_fixed table = numbered();
    EXPECT_EQ(table.lookup(0, 0, 0), table.nodes[0]);
    EXPECT_EQ(table.lookup(255, 255, 255), table.nodes[4912]);
    EXPECT_EQ(table.lookup(16, 32, 48), table.nodes[326]);
    EXPECT_EQ(table.lookup(240, 0, 255), table.nodes[index(15, 0, 16)]);
    EXPECT_EQ(table.lookup(-5, 300, 0), table.nodes[index(0, 16, 0)]);
}

TEST(LutRgbaFixed, StepsRoundToTheNearestWithTiesToEven)
{
    struct
    {
        int from, to, blue_input, expected;
    } cases[] = {
        {10, 11, 8, 10},   // weight 128: +0.5 rounds to 0
        {10, 13, 8, 12},   // +1.5 rounds to 2
        {13, 12, 8, 13},   // -0.5 rounds to 0
        {0, 255, 8, 128},  // +127.5 rounds to 128
        {0, 160, 4, 40},   // weight 64
        {0, 100, 246, 38}, // cell 15, weight 96: 37.5 rounds to 38
    };
    for (const auto& c : cases)
    {
        lut_rgba_fixed table;
        const int cell = c.blue_input >> 4;
        table.nodes[index(0, 0, cell)] = uint32_t(c.from);
        table.nodes[index(0, 0, cell + 1)] = uint32_t(c.to);
        EXPECT_EQ(table.lookup(0, 0, c.blue_input) & 0xff, uint32_t(c.expected)) << c.from << " " << c.to;
    }
}

// The lookup written out in floating point: nearest(float(b - a) * t), ties to even.
uint32_t reference_lookup(const lut_rgba_fixed& table, int r, int g, int b)
{
    auto adjust = [](int v) { return std::clamp(v > 246 ? v + 1 : v, 0, 256); };
    int cell[3], weight[3];
    const int v[3] = {adjust(r), adjust(g), adjust(b)};
    for (int i = 0; i < 3; ++i)
    {
        cell[i] = v[i] == 256 ? 15 : v[i] >> 4;
        weight[i] = v[i] == 256 ? 256 : (v[i] & 15) * 16;
    }
    auto step = [](int a, int c, int w) { return a + int(std::nearbyint(float(c - a) * (float(w) / 256.0f))); };
    uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8)
    {
        auto at = [&](int dr, int dg, int db) {
            return int(table.nodes[index(cell[0] + dr, cell[1] + dg, cell[2] + db)] >> shift & 0xff);
        };
        const int b00 = step(at(0, 0, 0), at(0, 0, 1), weight[2]), b10 = step(at(1, 0, 0), at(1, 0, 1), weight[2]);
        const int b01 = step(at(0, 1, 0), at(0, 1, 1), weight[2]), b11 = step(at(1, 1, 0), at(1, 1, 1), weight[2]);
        const int value = step(step(b00, b10, weight[0]), step(b01, b11, weight[0]), weight[1]);
        result |= uint32_t(value & 0xff) << shift;
    }
    return result;
}

TEST(LutRgbaFixed, MatchesTheFloatingPointRuleEverywhere)
{
    const lut_rgba_fixed table = numbered();
    for (int r = -2; r < 258; r += 3)
        for (int g = 0; g < 256; g += 5)
            for (int b = 0; b < 256; b += 7)
                ASSERT_EQ(table.lookup(r, g, b), reference_lookup(table, r, g, b)) << r << " " << g << " " << b;
}

TEST(LutRgbaFixed, ExpansionIsTheLookupOfEveryColour)
{
    const lut_rgba_fixed table = numbered();
    std::vector<uint32_t> packed(size_t(1) << 24);
    table.expand(packed.data());
    for (uint32_t k = 0; k < packed.size(); k += 9973)
        ASSERT_EQ(packed[k], table.lookup(int(k >> 16), int(k >> 8 & 255), int(k & 255))) << k;
    EXPECT_EQ(packed.back(), table.nodes[4912]);
}

// Applying the table to pixels is the lookup of each one's colour, its own
// alpha kept, in place or not.
TEST(LutRgbaFixed, ApplyIsTheLookupWithTheAlphaKept)
{
    const lut_rgba_fixed table = numbered();
    std::vector<uint32_t> pixels;
    for (int r = 0; r < 256; ++r)
        for (int g = 0; g < 256; ++g)
            for (int b = (r + g) % 3; b < 256; b += 3)
                pixels.push_back(uint32_t((r * 7 + g) & 255) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b));
    std::vector<uint32_t> out(pixels.size());
    table.apply(pixels.data(), out.data(), int64_t(pixels.size()));
    for (std::size_t i = 0; i < pixels.size(); ++i)
    {
        const uint32_t p = pixels[i];
        const uint32_t expected =
            (table.lookup(int(p >> 16 & 255), int(p >> 8 & 255), int(p & 255)) & 0xffffffu) | (p & 0xff000000u);
        ASSERT_EQ(out[i], expected) << std::hex << p;
    }
    table.apply(pixels.data(), pixels.data(), int64_t(pixels.size()));
    EXPECT_EQ(pixels, out);
}

TEST(LutRgbaFixed, HighInputsMoveUpOneToReachTheLastPoint)
{
    lut_rgba_fixed table;
    table.nodes[index(15, 0, 0)] = 0x00000000u;
    table.nodes[index(16, 0, 0)] = 0x00ff0000u;
    EXPECT_EQ(table.lookup(247, 0, 0) >> 16, 128u);  // 248: weight 128
    EXPECT_EQ(table.lookup(246, 0, 0) >> 16, 96u);   // weight 96, exact
    EXPECT_EQ(table.lookup(254, 0, 0) >> 16, 239u);  // 255: weight 240
}

TEST(LutRgbaFixed, InterpolatesBlueThenRedThenGreenPerChannel)
{
    // A table whose bytes are linear in the lattice coordinates interpolates
    // to the same linear function off the lattice.
    lut_rgba_fixed table;
    for (int r = 0; r < 17; ++r)
        for (int g = 0; g < 17; ++g)
            for (int b = 0; b < 17; ++b)
                table.nodes[index(r, g, b)] = uint32_t(b * 8) | uint32_t(g * 8) << 8 | uint32_t(r * 8) << 16 | 0xff000000u;
    const uint32_t value = table.lookup(40, 72, 100);  // 40/16 = 2.5, 72/16 = 4.5, 100/16 = 6.25
    EXPECT_EQ(value & 0xff, 50u);
    EXPECT_EQ(value >> 8 & 0xff, 36u);
    EXPECT_EQ(value >> 16 & 0xff, 20u);
    EXPECT_EQ(value >> 24, 255u);
}

TEST(LutRgbaFixed, LoadsAndResamples3dlFiles)
{
    files_test::temporary_folder folder;
    QByteArray text;
    for (int k = 0; k < 33; ++k)
        text += QByteArray::number(std::min(k * 32, 1023)) + (k < 32 ? " " : "\n");
    for (int i = 0; i < 33 * 33 * 33; ++i)
        text += i + 1 == 33 * 33 * 33 ? "1016 512 0\n" : "0 0 0\n";
    lut_rgba_fixed table;
    table.load_3dl(folder.write("t.3dl", text));
    EXPECT_EQ(table.nodes[4912], uint32_t(zev::lut_byte(1016 / 1024.0f)) << 16 | 128u << 8 | 255u << 24);

    table.load_3dl(folder.file("missing.3dl"));
    for (uint32_t node : table.nodes)
        ASSERT_EQ(node, 0u);
    EXPECT_EQ(table.lookup(100, 200, 30), 0u);
}

// The embedded desaturation tables hold the reference nodes they are built
// around: (input lattice point, output in 10-bit file units).
TEST(LutRgbaFixed, EmbeddedDesaturationTablesHoldTheirReferenceNodes)
{
    struct reference
    {
        int r, g, b;
        int out_r, out_g, out_b;
    };
    struct
    {
        const char* path;
        std::vector<reference> nodes;
    } tables[] = {
        {":/images/LUT_desaturate_red.3dl",
         {{16, 0, 0, 540, 540, 540},   {0, 16, 0, 0, 1016, 4},     {0, 0, 16, 0, 0, 1012},
          {16, 16, 0, 996, 1000, 8},   {0, 16, 16, 0, 1016, 1012}, {16, 0, 16, 540, 540, 540},
          {8, 8, 8, 512, 512, 512},    {16, 8, 8, 780, 780, 780}}},
        {":/images/LUT_desaturate_green.3dl",
         {{16, 0, 0, 1012, 0, 0},      {0, 16, 0, 672, 672, 672},  {0, 0, 16, 0, 0, 1012},
          {16, 16, 0, 840, 848, 296},  {0, 16, 16, 532, 732, 736}, {16, 0, 16, 1016, 0, 1012},
          {8, 8, 8, 512, 512, 512},    {8, 16, 8, 848, 848, 848}}},
        {":/images/LUT_desaturate_blue.3dl",
         {{16, 0, 0, 1012, 0, 0},      {0, 16, 0, 0, 1016, 4},     {0, 0, 16, 320, 320, 320},
          {16, 16, 0, 1004, 1012, 4},  {0, 16, 16, 668, 668, 668}, {16, 0, 16, 780, 384, 780},
          {8, 8, 8, 512, 512, 512},    {8, 8, 16, 668, 668, 668}}},
    };
    for (const auto& t : tables)
    {
        SCOPED_TRACE(t.path);
        ASSERT_TRUE(QFile::exists(t.path));
        files_test::message_recorder messages;
        zev::lut_rgba_variable variable;
        variable.load_3dl(t.path);
        EXPECT_FALSE(messages.contains("Actual maximum"));
        ASSERT_EQ(variable.edge_length, 17);
        lut_rgba_fixed fixed;
        fixed.load_3dl(t.path);
        for (const reference& n : t.nodes)
        {
            const zev::lut_node v = variable.nodes[zev::lut_rgba_variable::node_index(17, n.r, n.g, n.b)];
            EXPECT_FLOAT_EQ(v.red, n.out_r / 1024.0f) << n.r << n.g << n.b;
            EXPECT_FLOAT_EQ(v.green, n.out_g / 1024.0f) << n.r << n.g << n.b;
            EXPECT_FLOAT_EQ(v.blue, n.out_b / 1024.0f) << n.r << n.g << n.b;
            const uint32_t byte_node = fixed.nodes[index(n.r, n.g, n.b)];
            EXPECT_EQ(byte_node >> 16 & 0xff, zev::lut_byte(n.out_r / 1024.0f));
            EXPECT_EQ(byte_node >> 24, 255u);
        }
        float largest = 0;
        for (const zev::lut_node& v : variable.nodes)
            largest = std::max({largest, v.red, v.green, v.blue});
        EXPECT_FLOAT_EQ(largest, 1016 / 1024.0f);
    }
}
}  // namespace
