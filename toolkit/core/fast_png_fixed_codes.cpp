// The one-pass compressor's built-in codes. The code lengths suit Up-filtered
// photographs: small differences (near 0 and near 255) get the short codes,
// and only the lengths of whole-pixel runs have codes. The preambles declare
// exactly these lengths; a test decodes them and compares.
#include "toolkit/core/fast_png_deflate_impl.h"

#include <array>

namespace zev
{
namespace fast_png_impl
{
namespace
{
// One run of neighbouring literal/length symbols that share a code length, both ends included.
// make_code expands a list of these into a full table while compiling, and a symbol that no range
// covers keeps size 0, meaning no code.
struct length_range
{
    uint16_t first;
    uint16_t last;
    // At most 12, since the decoder looks codes up by 12 bits.
    uint8_t size;
};

// Builds the canonical codes from the lengths alone, by the rule a deflate reader follows, so a
// block header need only carry the lengths.
template <size_t N>
constexpr code_table make_code(const length_range (&ranges)[N])
{
    code_table table{};
    for (const length_range& range : ranges)
        for (int symbol = range.first; symbol <= range.last; ++symbol)
            table[symbol].size = range.size;

    uint32_t counts[16] = {};
    for (const fixed_code& entry : table)
        ++counts[entry.size];
    // Symbols without a code must not push up the first code of length 1.
    counts[0] = 0;
    uint32_t next_code[16] = {};
    uint32_t code = 0;
    for (int length = 1; length < 16; ++length)
    {
        // The first code of each length follows the last shorter one, with a zero bit added. In
        // the RGB table one 2-bit code gives 2 at length 3 and 4 at length 4; the three 4-bit
        // codes then give 14 at length 5.
        code = (code + counts[length - 1]) << 1;
        next_code[length] = code;
    }
    // Ascending symbol order matters: equal lengths take consecutive codes in that order.
    for (fixed_code& entry : table)
    {
        if (entry.size == 0)
            continue;
        uint32_t value = next_code[entry.size]++;
        uint32_t reversed = 0;
        // Deflate sends a code's top bit first but fills bytes from the low bit, hence the
        // reversal. RGB symbol 1 has code 0100 and is kept as 0010.
        for (int b = 0; b < entry.size; ++b, value >>= 1)
            reversed = (reversed << 1) | (value & 1);
        entry.code = static_cast<uint16_t>(reversed);
    }
    return table;
}

// Run lengths here are multiples of 3: 258 and 259 (lengths 4 and 5) have no code. Any change
// needs new preamble bytes, and the lengths must still form a complete code, or the decoder
// refuses the block.
constexpr length_range rgb_lengths[] = {
    {0, 0, 2},       {1, 2, 4},       {3, 4, 5},       {5, 8, 6},       {9, 12, 7},      {13, 19, 8},
    {20, 30, 9},     {31, 31, 10},    {32, 32, 9},     {33, 42, 10},    {43, 46, 11},    {47, 47, 12},
    {48, 48, 11},    {49, 50, 12},    {51, 51, 11},    {52, 204, 12},   {205, 205, 11},  {206, 207, 12},
    {208, 208, 11},  {209, 209, 12},  {210, 212, 11},  {213, 223, 10},  {224, 224, 9},   {225, 225, 10},
    {226, 235, 9},   {236, 243, 8},   {244, 247, 7},   {248, 251, 6},   {252, 254, 5},   {255, 255, 4},
    {256, 256, 12},  {257, 257, 6},   {260, 260, 8},   {263, 263, 8},   {265, 265, 10},  {267, 267, 10},
    {268, 268, 12},  {269, 269, 10},  {270, 277, 12},  {278, 278, 9},   {279, 281, 12},  {282, 282, 10},
    {283, 283, 12},  {284, 284, 6},   {285, 285, 12},
};

// Runs are multiples of 4, so 285 (length 258) has no code.
constexpr length_range rgba_lengths[] = {
    {0, 0, 2},       {1, 1, 4},       {2, 2, 5},       {3, 5, 6},       {6, 11, 7},      {12, 26, 8},
    {27, 48, 9},     {49, 74, 10},    {75, 77, 11},    {78, 80, 10},    {81, 84, 11},    {85, 86, 10},
    {87, 168, 11},   {169, 172, 10},  {173, 177, 11},  {178, 213, 10},  {214, 231, 9},   {232, 232, 8},
    {233, 233, 9},   {234, 244, 8},   {245, 250, 7},   {251, 253, 6},   {254, 254, 5},   {255, 255, 4},
    {256, 256, 12},  {258, 258, 6},   {262, 262, 8},   {265, 265, 7},   {267, 267, 9},   {269, 269, 9},
    {270, 271, 10},  {272, 272, 11},  {273, 277, 10},  {278, 279, 11},  {280, 280, 9},   {281, 282, 11},
    {283, 283, 12},  {284, 284, 5},
};

// HLIT 286, HDIST 4, HCLEN 18.
constexpr uint8_t rgb_preamble_bytes[62] = {
    0x78, 0x01, 0xed, 0xc3, 0x03, 0xb0, 0x6e, 0x59, 0x7a, 0x80, 0xe1, 0xf7, 0xfb, 0xd6, 0xda, 0xf8,
    0x71, 0x7c, 0xad, 0xbe, 0x6d, 0x0c, 0x32, 0xc9, 0xc4, 0xb6, 0x6d, 0xdb, 0xb6, 0x6d, 0xdb, 0xb6,
    0x6d, 0xdb, 0xc9, 0x24, 0x93, 0x99, 0x69, 0xeb, 0xf6, 0x35, 0x8e, 0xcf, 0x8f, 0x8d, 0xb5, 0xd6,
    0x97, 0x5d, 0x75, 0xaa, 0x4e, 0x75, 0x75, 0x3a, 0xce, 0x4d, 0xd2, 0xd9, 0xa9, 0x7a,
};

// HLIT 285, HDIST 5, HCLEN 18.
constexpr uint8_t rgba_preamble_bytes[61] = {
    0x78, 0x01, 0xe5, 0xc4, 0x63, 0xb4, 0x25, 0x67, 0xda, 0x80, 0xe1, 0xfb, 0x79, 0xab, 0x6a, 0xf3,
    0xd8, 0xe7, 0xb4, 0x6d, 0xc4, 0xb6, 0x33, 0x33, 0x49, 0x06, 0xc9, 0xd8, 0xb6, 0x6d, 0xdb, 0xb6,
    0x11, 0x8c, 0x62, 0xdb, 0x66, 0xdb, 0x3c, 0x7d, 0xac, 0xcd, 0xaa, 0x7a, 0x9f, 0x6f, 0xd5, 0x8f,
    0xb3, 0xd6, 0x5e, 0xbd, 0x3a, 0x99, 0x68, 0xa6, 0x67, 0xbe, 0xf7, 0xc7, 0x75,
};
}  // namespace

constexpr code_table fixed_code_rgb = make_code(rgb_lengths);
constexpr code_table fixed_code_rgba = make_code(rgba_lengths);

static_assert(fixed_code_rgb[256].code == 0x8FF && fixed_code_rgb[256].size == 12, "end of block, three channels");
static_assert(fixed_code_rgba[256].code == 0x7FF && fixed_code_rgba[256].size == 12, "end of block, four channels");

// The header ends 7 bits into the byte after these 62, and the first code follows there directly.
const preamble preamble_rgb = {rgb_preamble_bytes, sizeof(rgb_preamble_bytes), 0x1E, 7};
const preamble preamble_rgba = {rgba_preamble_bytes, sizeof(rgba_preamble_bytes), 0x1, 2};
}  // namespace fast_png_impl
}  // namespace zev
