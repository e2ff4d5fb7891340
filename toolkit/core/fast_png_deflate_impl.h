// Constant data the fast PNG encoder and decoder share: RFC 1951's length
// symbols, the encoder's built-in Huffman codes with the block headers that
// declare them, and the small fixed pieces of the file layout.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace zev
{
namespace fast_png_impl
{
// Length symbol 257 + i covers the lengths from length_base[i] on, with
// length_extra_bits[i] extra bits (symbol 285 is 258 without extra bits).
constexpr uint16_t length_base[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                      31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t length_extra_bits[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                           2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};

// The symbol (257..285) of a match length of 3..258 bytes.
constexpr int length_symbol(int length)
{
    int i = 28;
    while (length_base[i] > length)
        --i;
    return 257 + i;
}

struct fixed_code
{
    uint8_t size;   // code length in bits, 0 for none
    uint16_t code;  // canonical code, bit-reversed
};

// The built-in literal/length codes of the one-pass compressor, and the
// one-pixel distance symbol whose one-bit code is 0.
using code_table = std::array<fixed_code, 288>;
extern const code_table fixed_code_rgb;
extern const code_table fixed_code_rgba;

// The zlib header and the complete dynamic block header declaring the
// built-in code, followed by the bits of its last partial byte.
struct preamble
{
    const uint8_t* bytes;
    size_t size;
    uint32_t pending_bits;
    uint32_t pending_bit_count;
};
extern const preamble preamble_rgb;
extern const preamble preamble_rgba;

// The largest width or height either side reads or writes.
constexpr uint32_t max_dimension = 16777216;

constexpr uint8_t png_signature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

// The private chunk marking our files: length, type, data, CRC.
constexpr uint8_t private_chunk[17] = {0x00, 0x00, 0x00, 0x05, 'f',  'd',  'E',  'C',  0x52,
                                       0x24, 0x93, 0xE3, 0x00, 0xE5, 0xAB, 0x62, 0x99};

constexpr uint8_t iend_chunk[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};

// PNG's integers are big-endian.
inline void store_be32(uint8_t* p, uint32_t value)
{
    p[0] = static_cast<uint8_t>(value >> 24);
    p[1] = static_cast<uint8_t>(value >> 16);
    p[2] = static_cast<uint8_t>(value >> 8);
    p[3] = static_cast<uint8_t>(value);
}

inline uint32_t load_be32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
}  // namespace fast_png_impl
}  // namespace zev
