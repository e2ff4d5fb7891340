// An 8-bit colour lookup table on a fixed lattice of 17 points per axis with
// an integer trilinear lookup; the desaturation tables of the mask pipeline.
// Lattice point k of an axis stands for the 8-bit value 16 k (0 ... 256); the
// input 255 lands on point 16. Nodes are BGRA bytes (0xAARRGGBB words), index
// b + 17 g + 289 r.
#pragma once

#include <cstdint>
#include <vector>

#include <QString>

namespace zev
{
class lut_rgba_fixed
{
public:
    static constexpr int edge = 17;
    static constexpr int node_count = edge * edge * edge;

    // Every node 0.
    lut_rgba_fixed() : nodes(node_count, 0u) {}

    // Fills the nodes from a ".3dl" file (resampled to 17 points when it has
    // another edge). A file that cannot be opened gives all zeros; a broken
    // file throws the reader's zev::exception and leaves the table unchanged.
    void load_3dl(const QString& path);

    // The colour of an 8-bit input colour, bytes blue, green, red, alpha from
    // the lowest up. Inputs outside 0 ... 255 are clamped. Pure integer
    // arithmetic; safe from any thread while the table does not change.
    uint32_t lookup(int r, int g, int b) const;

    // lookup() of count BGRA pixels (blue in the lowest byte) from in to out,
    // each keeping its own alpha. in and out may be the same array.
    void apply(const uint32_t* in, uint32_t* out, int64_t count) const;

    // The packed form: entry (R << 16 | G << 8 | B) = lookup(R, G, B) for all
    // 2^24 colours, written into destination. Runs band-parallel.
    void expand(uint32_t* destination) const;

    std::vector<uint32_t> nodes;
};
}  // namespace zev
