/*
 * Reads colours out of a cubic lattice, either by trilinear interpolation between float nodes or
 * straight from a packed table of 8-bit entries, and fills, blurs and converts such tables. Below
 * edge 256 a coordinate is first turned into a cell and a fraction per axis, then the eight nodes
 * around it are blended; sample(), sample17() and the expansion share that path. At edge 256 an
 * 8-bit coordinate is itself a lattice point, so sampling and expansion need no blending.
 * edge_length selects the branch and must agree with the storage that is filled.
 */
#include "toolkit/files/lut_rgba_variable.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <QRect>

#include "toolkit/core/threaded_process.h"
#include "toolkit/core/timer.h"

namespace zev
{
namespace
{
// Cell and fraction of one axis for a coordinate v of 0 ... max_coordinate on a
// lattice of edge e. The fraction divides by max / (e - 1) rather than
// multiplying by its reciprocal, which keeps the last coordinate exactly on the
// last node.
struct axis_step
{
    int cell;
    float fraction;
};

axis_step axis_position(int v, int e, float scale, float spacing)
{
    // The cap keeps cell + 1 a valid node. With e = 17 the input 255 scales to about 16, is capped
    // to cell 15, and 255 / 15.9375 - 15 gives fraction 1.0, which is node 16. v must not be
    // negative, since it is cast to unsigned.
    const unsigned truncated = static_cast<unsigned>(static_cast<float>(v) * scale);
    const unsigned last_cell = static_cast<unsigned>(e - 2);
    const int cell = static_cast<int>(std::min(truncated, last_cell));
    return {cell, static_cast<float>(v) / spacing - static_cast<float>(cell)};
}

// Positions of 8-bit coordinates (0 ... 255) on an axis of e nodes.
struct byte_axis
{
    int e;
    float scale = static_cast<float>(e - 1) / 255.0f;
    float spacing = 255.0f / static_cast<float>(e - 1);

    axis_step operator()(int v) const { return axis_position(v, e, scale, spacing); }
};

lut_node unpack(uint32_t entry)
{
    // Dividing by 255 is undone by lut_pack(), so an entry that is unpacked and packed again keeps
    // its bytes.
    return {float(entry & 0xff) / 255.0f, float((entry >> 8) & 0xff) / 255.0f, float((entry >> 16) & 0xff) / 255.0f,
            float(entry >> 24) / 255.0f};
}

// Trilinear over the cell at (r, g, b): along red, then green, then blue.
template <typename NodeAt>
lut_node trilinear(const NodeAt& node_at, axis_step r, axis_step g, axis_step b)
{
    // Indexed [dg][db]: red is already blended away, leaving four colours for the green and blue
    // steps. Changing the axis order can change the rounding of the result.
    lut_node along_red[2][2];
    for (int dg = 0; dg < 2; ++dg)
        for (int db = 0; db < 2; ++db)
            along_red[dg][db] = lut_lerp(node_at(r.cell, g.cell + dg, b.cell + db),
                                         node_at(r.cell + 1, g.cell + dg, b.cell + db), r.fraction);
    const lut_node along_green[2] = {lut_lerp(along_red[0][0], along_red[1][0], g.fraction),
                                     lut_lerp(along_red[0][1], along_red[1][1], g.fraction)};
    return lut_lerp(along_green[0], along_green[1], b.fraction);
}
}  // namespace

lut_rgba_variable::lut_rgba_variable() : nodes(node_count(17))
{
}

lut_rgba_variable::lut_rgba_variable(const lut_rgba_variable& other)
    : edge_length(other.edge_length), nodes(other.nodes), title(other.title)
{
    // The packed entries are copied into a buffer of their own, so that later changes to one table
    // do not reach the other.
    if (other.values_full.count > 0)
    {
        aligned_buffer copy(other.values_full.count);
        std::memcpy(copy.data, other.values_full.data, other.values_full.count * sizeof(uint32_t));
        values_full = std::move(copy);
    }
}

lut_rgba_variable& lut_rgba_variable::operator=(const lut_rgba_variable& other)
{
    if (this != &other)
    {
        // The full copy is made before anything here changes; if an allocation throws, this table
        // keeps its old contents. The move that follows is noexcept.
        lut_rgba_variable copy(other);
        *this = std::move(copy);
    }
    return *this;
}

void lut_rgba_variable::reset(float scale)
{
    const int e = edge_length;
    if (!valid_edge_length(e))
        return;
    const float last = static_cast<float>(e - 1);
    auto component = [&](int k) {
        const float position = static_cast<float>(k) / last;
        // The last node takes scale itself. With e = 17 and scale 0.5, k = 8 gives 8 / 16 * 0.5 =
        // 0.25 and k = 16 gives 0.5.
        return position >= 1.0f ? scale : position * scale;
    };
    // At edge 256 the colours live in the packed table: it is cleared to
    // black and transparent, and the nodes stay as they are. A table that
    // had none gets a cleared one, so that every reader finds its entries.
    if (e == packed_edge_length)
    {
        if (values_full.count != packed_entry_count)
            values_full = aligned_buffer(packed_entry_count);
        std::memset(values_full.data, 0, packed_entry_count * sizeof(uint32_t));
        return;
    }
    // edge_length may have been set from outside since the nodes were last sized, so the count is
    // brought into line before the indexed writes.
    nodes.resize(node_count(e));
    for (int r = 0; r < e; ++r)
        for (int g = 0; g < e; ++g)
            for (int b = 0; b < e; ++b)
                nodes[node_index(e, r, g, b)] = {component(b), component(g), component(r), 1.0f};
}

lut_node lut_rgba_variable::node_at(int r, int g, int b) const
{
    // An edge-256 table whose packed table is not filled yet is read from its nodes, the state
    // pack_nodes() starts from.
    if (edge_length == packed_edge_length && values_full.count == packed_entry_count)
        return unpack(values_full.data[uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b)]);
    return nodes[node_index(edge_length, r, g, b)];
}

lut_node lut_rgba_variable::sample(int r, int g, int b) const
{
    const int e = edge_length;
    if (e == packed_edge_length)
        return node_at(r, g, b);
    const byte_axis axis{e};
    auto at = [this](int rr, int gg, int bb) { return nodes[node_index(edge_length, rr, gg, bb)]; };
    return trilinear(at, axis(r), axis(g), axis(b));
}

lut_node lut_rgba_variable::sample17(int r, int g, int b) const
{
    const int e = edge_length;
    if (e == 17)
        return nodes[node_index(17, r, g, b)];
    // Coordinate 16 maps to node e - 1. For e = 256 the scale is 15.9375: coordinate 8 falls at
    // 127.5, so cell 127 with fraction 0.5. Reading through node_at() lets this work on packed
    // tables too.
    const float scale = static_cast<float>(e - 1) * 0.0625f;
    const float spacing = 16.0f / static_cast<float>(e - 1);
    auto at = [this](int rr, int gg, int bb) { return node_at(rr, gg, bb); };
    return trilinear(at, axis_position(r, e, scale, spacing), axis_position(g, e, scale, spacing),
                     axis_position(b, e, scale, spacing));
}

void lut_rgba_variable::expand(uint32_t* destination) const
{
    if (edge_length == packed_edge_length)
    {
        std::memcpy(destination, values_full.data, packed_entry_count * sizeof(uint32_t));
        return;
    }
    // Rows of the rectangle stand for red values, so separate bands write separate planes of 65536
    // entries and need no lock.
    threaded_process(QRect(0, 0, 256, 256),
                     [&](QRect band) { expand_reds(destination, band.top(), band.bottom()); });
}

void lut_rgba_variable::expand_reds(uint32_t* destination, int first_red, int last_red) const
{
    first_red = std::max(first_red, 0);
    last_red = std::min(last_red, 255);
    // An empty range must leave here: the count below is unsigned and would wrap to a huge number.
    if (first_red > last_red)
        return;
    // destination is the start of the whole table, not of the range. Reds 2 to 3 begin at entry
    // 131072 and cover 131072 entries.
    uint32_t* first = destination + (uint32_t(first_red) << 16);
    const std::size_t count = std::size_t(last_red - first_red + 1) << 16;
    if (edge_length == packed_edge_length)
    {
        std::memcpy(first, values_full.data + (uint32_t(first_red) << 16), count * sizeof(uint32_t));
        return;
    }
    // The cell and fraction depend on the coordinate alone: one table serves
    // all three axes.
    const int e = edge_length;
    const byte_axis axis{e};
    axis_step steps[256];
    for (int v = 0; v < 256; ++v)
        steps[v] = axis(v);
    auto at = [this, e](int r, int g, int b) { return nodes[node_index(e, r, g, b)]; };
    for (int r = first_red; r <= last_red; ++r)
        for (int g = 0; g < 256; ++g)
        {
            uint32_t* row = destination + (uint32_t(r) << 16 | uint32_t(g) << 8);
            for (int b = 0; b < 256; ++b)
                row[b] = lut_pack(trilinear(at, steps[r], steps[g], steps[b]));
        }
}

aligned_buffer lut_rgba_variable::expand() const
{
    aligned_buffer table(packed_entry_count);
    expand(table.data);
    return table;
}

void lut_rgba_variable::pack_nodes()
{
    aligned_buffer packed(packed_entry_count);
    for (uint64_t k = 0; k < packed_entry_count; ++k)
    {
        // k = 0x010203 splits into red 1, green 2, blue 3. Needs all 2^24 nodes to be present.
        const uint32_t r = uint32_t(k >> 16), g = uint32_t(k >> 8) & 0xff, b = uint32_t(k) & 0xff;
        packed.data[k] = lut_pack(nodes[node_index(packed_edge_length, int(r), int(g), int(b))]);
    }
    values_full = std::move(packed);
    // clear() alone would keep the capacity, here at least 256 MiB of 16-byte nodes.
    nodes.clear();
    nodes.shrink_to_fit();
}

void lut_rgba_variable::blur(float radius)
{
    // Written as a negation so that a NaN radius is turned away as well. The size test stops
    // tables without a full set of nodes.
    if (!(radius > 0.0f) || nodes.size() != node_count(edge_length))
        return;
    timer profile("lut::blur");
    // Neighbours must be read unblurred, also by other bands, while nodes is being overwritten.
    const std::vector<lut_node> source = nodes;
    const int e = edge_length;
    // Nothing with weight lies outside this window: for radius 1.5 the reach is 2, and an offset
    // of 3 already exceeds the cone's end at 2.5.
    const int reach = static_cast<int>(std::ceil(radius));
    auto clamp = [e](int k) { return std::clamp(k, 0, e - 1); };
    threaded_process(QRect(0, 0, e, e), [&](QRect band) {
        for (int r = band.top(); r <= band.bottom(); ++r)
            for (int g = 0; g < e; ++g)
                for (int b = 0; b < e; ++b)
                {
                    float sum_blue = 0.0f, sum_green = 0.0f, sum_red = 0.0f, total = 0.0f;
                    for (int dr = -reach; dr <= reach; ++dr)
                        for (int dg = -reach; dg <= reach; ++dg)
                            for (int db = -reach; db <= reach; ++db)
                            {
                                const float distance = std::sqrt(static_cast<float>(dr * dr + dg * dg + db * db));
                                const float weight = std::max(0.0f, radius + 1.0f - distance);
                                if (weight == 0.0f)
                                    continue;
                                const lut_node& n = source[node_index(e, clamp(r + dr), clamp(g + dg), clamp(b + db))];
                                sum_blue += n.blue * weight;
                                sum_green += n.green * weight;
                                sum_red += n.red * weight;
                                total += weight;
                            }
                    // The centre weighs radius + 1, so total is above zero. Dividing by it keeps
                    // an even colour as it was, up to rounding.
                    nodes[node_index(e, r, g, b)] = {sum_blue / total, sum_green / total, sum_red / total, 1.0f};
                }
    });
}
}  // namespace zev
