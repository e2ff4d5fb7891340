// A 3D colour lookup table: a cubic lattice of float RGBA nodes with any edge
// length from 2 to 256, or, at edge length 256, a packed table of one 8-bit
// BGRA entry per 24-bit colour. Every lookup-table file is read into and
// written from this type.
//
// Node order: for lattice coordinates red r, green g, blue b the node index is
// b + e * (g + e * r); blue varies fastest. A node holds blue, green, red,
// alpha (the byte order of zev::pixel_argb), 1.0 being full intensity.
//
// The loaders read into a temporary table and replace this one only when the
// whole file was good, so a table is always consistent: edge_length in 2 ... 255
// with edge_length^3 nodes and no packed table, or edge_length 256 with no
// nodes and the colours in the packed table (a text file of edge 256 is packed
// as it is read).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <QString>

#include "toolkit/image/aligned_buffer.h"

namespace zev
{
struct lut_node
{
    float blue = 0.0f;
    float green = 0.0f;
    float red = 0.0f;
    float alpha = 0.0f;
};

class lut_rgba_variable
{
public:
    static constexpr int min_edge_length = 2;
    static constexpr int max_edge_length = 256;
    // Edge length at which the colours may live in the packed table alone.
    static constexpr int packed_edge_length = 256;
    static constexpr uint64_t packed_entry_count = uint64_t(1) << 24;

    // Edge 17, every node 0.0 in all four channels (black and transparent
    // until reset or loaded), no packed table, no title.
    lut_rgba_variable();
    lut_rgba_variable(const lut_rgba_variable& other);
    lut_rgba_variable& operator=(const lut_rgba_variable& other);
    lut_rgba_variable(lut_rgba_variable&& other) noexcept = default;
    lut_rgba_variable& operator=(lut_rgba_variable&& other) noexcept = default;
    ~lut_rgba_variable() = default;

    // The identity scaled by scale: node (r, g, b) = (b, g, r) / (e - 1) * scale,
    // alpha 1.0. At edge 256 every packed entry becomes 0 (black, transparent;
    // a table without a packed table gets one) and the nodes stay as they
    // are. An edge length outside 2 ... 256 changes nothing.
    void reset(float scale);

    // The colour at 8-bit coordinates (0 ... 255 each), trilinear; at edge 256
    // the node (or packed entry) itself. Coordinates are not clamped.
    lut_node sample(int r, int g, int b) const;
    // The colour at 17-point lattice coordinates (0 ... 16 each); at edge 17
    // the node itself.
    lut_node sample17(int r, int g, int b) const;
    // The node at lattice coordinates; a packed-only table of edge 256 gives
    // its packed entry as floats.
    lut_node node_at(int r, int g, int b) const;
    bool has_nodes() const { return !nodes.empty(); }

    // Writes the packed form of this table into destination (2^24 entries):
    // entry (R << 16 | G << 8 | B) = byte(sample(R, G, B)), bytes blue, green,
    // red, alpha; byte(x) = truncate(x * 255 + 0.5), low 8 bits. At edge 256
    // the packed table is copied. Runs band-parallel.
    void expand(uint32_t* destination) const;
    // The same into a new 16-byte aligned table.
    aligned_buffer expand() const;
    // The entries of the red planes first_red ... last_red (0 ... 255,
    // inclusive) of that packed form, written on the calling thread alone:
    // for a worker that expands a table in pieces beside other work.
    void expand_reds(uint32_t* destination, int first_red, int last_red) const;

    // Blurs the nodes in place with a cone of the given radius (window
    // ceil(radius) each way, weight max(0, radius + 1 - distance), border
    // nodes repeated); alpha becomes 1.0. A radius of 0 or less, and a
    // packed-only table, change nothing.
    void blur(float radius);

    // ---- files (lut_file_zevlut.cpp, lut_file_cube.cpp, lut_file_3dl.cpp, lut_file_icc.cpp) ----

    // The own JSON format. load_zevlut leaves the table unchanged when the file
    // cannot be opened and throws zev::exception ("ERROR while loading ZEVLUT
    // LUT: ...") when it is broken. save_as_zevlut writes "values" (red, green,
    // blue, alpha per node) or, for a packed edge-256 table, "values_full" (a
    // Base64 PNG); the file is replaced only when complete.
    void load_zevlut(const QString& path);
    bool save_as_zevlut(const QString& path, const QString& name, const QString& program_name,
                        const QString& author_name) const;

    // ".cube" and ".3dl" text files. Unopenable files leave the table
    // unchanged; broken ones throw zev::exception ("ERROR while loading CUBE
    // LUT: ..." / "ERROR while loading 3DL LUT: ..."), the table unchanged.
    void load_cube(const QString& path);
    void load_3dl(const QString& path);
    // A ".cube" file of 17 or 32 points per axis (std::logic_error "Cube length
    // must be 17 or 32" otherwise, before the file is touched). program_name is
    // UTF-8. False when the file cannot be written.
    bool save_as_cube(const QString& path, unsigned size, const std::string& program_name,
                      const QString& author) const;

    // An input-class RGB ICC profile (version 4.2, XYZ connection space) whose
    // A2B0 tag holds this table as a 16-bit colour lookup table between
    // identity curves, the table's output taken as sRGB. The grid has the
    // table's edge length, except for edge 256, which an ICC grid (at most 255
    // points per axis) cannot hold: that table is resampled to
    // icc_resampled_grid_points.
    bool save_as_icc(const QString& path) const;
    static constexpr int icc_resampled_grid_points = 33;

    // Whether a load may take this edge length.
    static bool valid_edge_length(int64_t edge) { return edge >= min_edge_length && edge <= max_edge_length; }
    static uint64_t node_count(int edge) { return uint64_t(edge) * uint64_t(edge) * uint64_t(edge); }
    static uint64_t node_index(int edge, int r, int g, int b)
    {
        return uint64_t(b) + uint64_t(edge) * (uint64_t(g) + uint64_t(edge) * uint64_t(r));
    }

    // Moves the colours of an edge-256 table from its nodes into the packed
    // table (byte per channel) and drops the nodes.
    void pack_nodes();

    int32_t edge_length = 17;
    std::vector<lut_node> nodes;
    // The packed table: values_full.data holds values_full.count entries
    // (0 or 2^24), 16-byte aligned.
    aligned_buffer values_full;
    std::string title;  // UTF-8
};

// The float-to-byte rule of every 8-bit form of a table: x * 255 + 0.5 in
// single precision, truncated toward zero. Values outside 0 ... 1 saturate
// (rather than wrap around), and NaN gives 0.
inline uint8_t lut_byte(float x)
{
    const float scaled = x * 255.0f + 0.5f;
    if (!(scaled > 0.0f))
        return 0;
    if (scaled >= 255.0f)
        return 255;
    return static_cast<uint8_t>(scaled);
}

// A node as one 8-bit entry: blue in the low byte, then green, red, alpha.
inline uint32_t lut_pack(const lut_node& node)
{
    return uint32_t(lut_byte(node.blue)) | uint32_t(lut_byte(node.green)) << 8 | uint32_t(lut_byte(node.red)) << 16 |
           uint32_t(lut_byte(node.alpha)) << 24;
}

// The linear step of the samplers: a * (1 - f) in double precision, b * f in
// single, the sum rounded to single precision.
inline float lut_lerp(float a, float b, float f)
{
    return static_cast<float>(static_cast<double>(a) * (1.0 - static_cast<double>(f)) + static_cast<double>(b * f));
}

inline lut_node lut_lerp(const lut_node& a, const lut_node& b, float f)
{
    return {lut_lerp(a.blue, b.blue, f), lut_lerp(a.green, b.green, f), lut_lerp(a.red, b.red, f),
            lut_lerp(a.alpha, b.alpha, f)};
}
}  // namespace zev
