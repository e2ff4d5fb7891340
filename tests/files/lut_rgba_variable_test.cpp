#include <cmath>
#include <cstring>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "toolkit/files/lut_rgba_variable.h"

namespace
{
using zev::lut_node;
using zev::lut_rgba_variable;

lut_rgba_variable identity(int edge)
{
    lut_rgba_variable table;
    table.edge_length = edge;
    table.reset(1.0f);
    return table;
}

// A table with random node colours, for comparisons between two roads.
lut_rgba_variable random_table(int edge, unsigned seed)
{
    lut_rgba_variable table = identity(edge);
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (lut_node& node : table.nodes)
        node = {unit(random), unit(random), unit(random), unit(random)};
    return table;
}

void expect_node(const lut_node& node, float blue, float green, float red, float alpha, float tolerance = 1e-6f)
{
    EXPECT_NEAR(node.blue, blue, tolerance);
    EXPECT_NEAR(node.green, green, tolerance);
    EXPECT_NEAR(node.red, red, tolerance);
    EXPECT_NEAR(node.alpha, alpha, tolerance);
}

TEST(LutRgbaVariable, NewTableIsEdge17AndBlackTransparentEverywhere)
{
    const lut_rgba_variable table;
    EXPECT_EQ(table.edge_length, 17);
    EXPECT_EQ(table.nodes.size(), 4913u);
    EXPECT_EQ(table.values_full.count, 0u);
    EXPECT_TRUE(table.title.empty());
    for (int v : {0, 100, 255})
        expect_node(table.sample(v, 255 - v, v / 2), 0, 0, 0, 0);
}

TEST(LutRgbaVariable, ResetGivesTheIdentityAtEveryEdge)
{
    for (int edge : {2, 17, 33, 64})
    {
        SCOPED_TRACE(edge);
        const lut_rgba_variable table = identity(edge);
        for (int r : {0, 1, 77, 128, 254, 255})
            for (int g : {0, 200, 255})
                for (int b : {3, 255})
                    expect_node(table.sample(r, g, b), b / 255.0f, g / 255.0f, r / 255.0f, 1.0f, 2e-6f);
    }
}

TEST(LutRgbaVariable, ResetScalesAndTheLastNodeTakesTheScaleItself)
{
    lut_rgba_variable table;
    table.reset(0.5f);
    expect_node(table.nodes[4912], 0.5f, 0.5f, 0.5f, 1.0f, 0.0f);
    expect_node(table.nodes[lut_rgba_variable::node_index(17, 8, 4, 0)], 0.0f, 0.125f, 0.25f, 1.0f, 0.0f);
}

TEST(LutRgbaVariable, ResetAtEdge256ClearsThePackedTableAndLeavesTheNodes)
{
    // A packed table holding colours, and a table that has none yet.
    lut_rgba_variable packed;
    packed.edge_length = 256;
    packed.values_full = identity(17).expand();
    packed.nodes.clear();
    lut_rgba_variable without_packed;
    without_packed.edge_length = 256;
    without_packed.nodes[7] = {0.25f, 0.5f, 0.75f, 1.0f};
    for (lut_rgba_variable* table : {&packed, &without_packed})
    {
        const std::vector<lut_node> nodes_before = table->nodes;
        table->reset(1.0f);
        ASSERT_EQ(table->values_full.count, lut_rgba_variable::packed_entry_count);
        for (uint32_t k = 0; k < lut_rgba_variable::packed_entry_count; ++k)
            ASSERT_EQ(table->values_full.data[k], 0u) << k;
        ASSERT_EQ(table->nodes.size(), nodes_before.size());
        for (std::size_t i = 0; i < nodes_before.size(); ++i)
            ASSERT_EQ(std::memcmp(&table->nodes[i], &nodes_before[i], sizeof(lut_node)), 0) << i;
        expect_node(table->sample(255, 0, 128), 0, 0, 0, 0);
        const zev::aligned_buffer expanded = table->expand();
        EXPECT_EQ(expanded.data[0x123456], 0u);
        EXPECT_EQ(table->edge_length, 256);
    }
}

TEST(LutRgbaVariable, SamplersLandOnTheLastNodeAtTheLastCoordinate)
{
    const lut_rgba_variable edge17 = random_table(17, 1);
    const lut_node last17 = edge17.nodes.back();
    const lut_node got17 = edge17.sample17(16, 16, 16);
    EXPECT_EQ(got17.blue, last17.blue);
    EXPECT_EQ(got17.alpha, last17.alpha);

    const lut_rgba_variable edge33 = random_table(33, 2);
    const lut_node got33 = edge33.sample17(16, 16, 16);
    EXPECT_EQ(got33.red, edge33.nodes.back().red);
    EXPECT_EQ(got33.green, edge33.nodes.back().green);

    const lut_rgba_variable edge2 = random_table(2, 3);
    const lut_node red_corner = edge2.nodes[lut_rgba_variable::node_index(2, 1, 0, 0)];
    const lut_node got2 = edge2.sample(255, 0, 0);
    EXPECT_EQ(got2.red, red_corner.red);
    EXPECT_EQ(got2.blue, red_corner.blue);
}

TEST(LutRgbaVariable, ExpansionMatchesTheSamplerEntryForEntry)
{
    const lut_rgba_variable table = random_table(9, 4);
    const zev::aligned_buffer packed = table.expand();
    ASSERT_EQ(packed.count, lut_rgba_variable::packed_entry_count);
    std::mt19937 random(5);
    for (int i = 0; i < 2000; ++i)
    {
        const uint32_t k = random() & 0xffffff;
        const lut_node n = table.sample(int(k >> 16), int(k >> 8) & 255, int(k & 255));
        const uint32_t expected = uint32_t(zev::lut_byte(n.blue)) | uint32_t(zev::lut_byte(n.green)) << 8 |
                                  uint32_t(zev::lut_byte(n.red)) << 16 | uint32_t(zev::lut_byte(n.alpha)) << 24;
        ASSERT_EQ(packed.data[k], expected) << k;
    }
}

TEST(LutRgbaVariable, ExpansionInRedPlanesOnTheCallingThreadEqualsTheWholeExpansion)
{
    lut_rgba_variable packed_only;
    packed_only.edge_length = 256;
    packed_only.values_full = random_table(5, 8).expand();
    packed_only.nodes.clear();
    const lut_rgba_variable tables[] = {random_table(9, 6), random_table(17, 7), packed_only};
    for (const lut_rgba_variable& table : tables)
    {
        SCOPED_TRACE(table.edge_length);
        const zev::aligned_buffer whole = table.expand();
        zev::aligned_buffer pieces(lut_rgba_variable::packed_entry_count);
        std::memset(pieces.data, 0x5a, lut_rgba_variable::packed_entry_count * sizeof(uint32_t));
        // Uneven pieces, one of them a single plane; bounds outside 0 ... 255
        // are clamped, and an empty range writes nothing.
        table.expand_reds(pieces.data, -3, 0);
        table.expand_reds(pieces.data, 1, 99);
        table.expand_reds(pieces.data, 120, 100);
        table.expand_reds(pieces.data, 100, 254);
        table.expand_reds(pieces.data, 255, 300);
        ASSERT_EQ(std::memcmp(whole.data, pieces.data, lut_rgba_variable::packed_entry_count * sizeof(uint32_t)), 0);
    }
}

TEST(LutRgbaVariable, IdentityExpandsToTheColourItself)
{
    const zev::aligned_buffer packed = identity(17).expand();
    EXPECT_EQ(packed.data[0], 0xff000000u);
    EXPECT_EQ(packed.data[0xffffff], 0xffffffffu);
    for (uint32_t k : {0x010203u, 0x7f8081u, 0xfe00ffu})
        EXPECT_EQ(packed.data[k], k | 0xff000000u) << k;
}

TEST(LutRgbaVariable, ByteConversionRoundsAndSaturates)
{
    EXPECT_EQ(zev::lut_byte(0.0f), 0);
    EXPECT_EQ(zev::lut_byte(1.0f), 255);
    EXPECT_EQ(zev::lut_byte(16.0f / 255.0f), 16);
    EXPECT_EQ(zev::lut_byte(0.5f), 128);
    EXPECT_EQ(zev::lut_byte(1.2f), 255);
    EXPECT_EQ(zev::lut_byte(-0.3f), 0);
    EXPECT_EQ(zev::lut_byte(std::nanf("")), 0);
}

TEST(LutRgbaVariable, BlurWithoutRadiusChangesNothing)
{
    for (float radius : {0.0f, -1.0f})
    {
        lut_rgba_variable table = random_table(5, 6);
        const lut_rgba_variable before = table;
        table.blur(radius);
        for (size_t i = 0; i < table.nodes.size(); ++i)
            ASSERT_EQ(table.nodes[i].red, before.nodes[i].red);
    }
}

TEST(LutRgbaVariable, BlurWeightsFollowTheConeAndAlphaBecomesOne)
{
    // One bright node in the middle of a black 5-point lattice: each output is
    // the weight of its offset from the bright node over the window's total.
    lut_rgba_variable table;
    table.edge_length = 5;
    table.nodes.assign(125, lut_node{0, 0, 0, 0.25f});
    table.nodes[lut_rgba_variable::node_index(5, 2, 2, 2)] = {1, 1, 1, 0.25f};
    testing::internal::CaptureStdout();
    table.blur(0.5f);
    // The blur reports its time, as the other measured operations do.
    EXPECT_NE(testing::internal::GetCapturedStdout().find("<- lut::blur"), std::string::npos);
    const float edge_weight = 1.5f - std::sqrt(2.0f);
    const float total = 1.5f + 6 * 0.5f + 12 * edge_weight;
    auto at = [&](int r, int g, int b) { return table.nodes[lut_rgba_variable::node_index(5, r, g, b)]; };
    expect_node(at(2, 2, 2), 1.5f / total, 1.5f / total, 1.5f / total, 1.0f, 1e-6f);
    expect_node(at(2, 2, 3), 0.5f / total, 0.5f / total, 0.5f / total, 1.0f, 1e-6f);
    expect_node(at(2, 3, 3), edge_weight / total, edge_weight / total, edge_weight / total, 1.0f, 1e-6f);
    expect_node(at(3, 3, 3), 0, 0, 0, 1.0f);  // corner offsets weigh nothing
    for (const lut_node& node : table.nodes)
        ASSERT_EQ(node.alpha, 1.0f);
}

TEST(LutRgbaVariable, CopiesAreDeep)
{
    lut_rgba_variable packed;
    packed.edge_length = 256;
    packed.reset(1.0f);
    packed.values_full.data[5] = 0xff000005u;
    packed.title = "look";
    lut_rgba_variable copy = packed;
    copy.values_full.data[5] = 0;
    copy.title = "other";
    EXPECT_EQ(packed.values_full.data[5], 0xff000005u);
    EXPECT_EQ(packed.title, "look");
    EXPECT_NE(copy.values_full.data, packed.values_full.data);
}
}  // namespace
