// Internals of the fast PNG decoder: the bit reader, the 12-bit decode
// tables and the reading of the dynamic block header. The decoder reads only
// the deflate streams the fast encoder writes: codes of at most 12 bits and
// runs of the pixel to the left.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "toolkit/core/fast_png.h"

namespace zev
{
namespace fast_png_impl
{
constexpr uint32_t FAST_PNG_DECODER_TABLE_BITS = 12;
constexpr uint32_t decode_table_size = 1u << FAST_PNG_DECODER_TABLE_BITS;
constexpr uint32_t decode_table_mask = decode_table_size - 1;

// A decode table entry, indexed by the next 12 bits of the stream: bits 0-8
// the symbol, 9-12 the length of its code. Bits that begin no code hold
// symbol 511 and length 0, so that a test for a literal (symbol below 256)
// also refuses them.
constexpr uint32_t no_code_entry = 0x1FF;
inline uint32_t entry_symbol(uint32_t entry) { return entry & 0x1FF; }
inline uint32_t entry_length(uint32_t entry) { return (entry >> 9) & 0xF; }

// Reads a deflate stream least significant bit first from a 64-bit buffer.
// Past the end of the source it reads zero bits; callers compare
// consumed_bits() with the stream's length, so those bits never pass as data.
struct bit_reader
{
    const uint8_t* source = nullptr;
    size_t size = 0;
    size_t pos = 0;  // next byte to load; may pass size while zero bits are read
    uint64_t buffer = 0;
    uint32_t count = 0;

    // Afterwards the buffer holds at least 56 bits.
    inline void refill()
    {
        if (pos + 8 <= size)
        {
            uint64_t value;
            std::memcpy(&value, source + pos, 8);
            buffer |= value << count;
            pos += (63 - count) >> 3;
            count |= 56;
        }
        else
        {
            refill_slowly();
        }
    }

    void refill_slowly()
    {
        while (count <= 56)
        {
            const uint64_t byte = pos < size ? source[pos] : 0;
            buffer |= byte << count;
            ++pos;
            count += 8;
        }
    }

    // At most 32 bits; the buffer must hold them.
    inline uint32_t take(uint32_t length)
    {
        const uint32_t value = static_cast<uint32_t>(buffer & ((uint64_t(1) << length) - 1));
        buffer >>= length;
        count -= length;
        return value;
    }

    uint64_t consumed_bits() const { return uint64_t(pos) * 8 - count; }
};

// A canonical decode table for count code lengths (at most 12 bits each).
// False for an empty, over-subscribed or incomplete code; a code of a single
// symbol is accepted.
bool build_decode_table(const uint8_t* lengths, int count, uint32_t* table);

// The header of a dynamic block, read after BFINAL and BTYPE.
struct dynamic_header
{
    uint8_t literal_lengths[288];
    uint8_t distance_lengths[32];
    uint32_t literal_count;   // HLIT
    uint32_t distance_count;  // HDIST
    uint32_t literal_table[decode_table_size];
    // The same codes arranged for the pixel loop: up to three literals whose
    // codes fit in the 12 bits. Bits 0-4: the bits to consume; 5-6: the
    // number of literals; 7: set when the bits begin no literal (see
    // literal_table then); 8-31: the literals, the first in bits 8-15.
    uint32_t fast_literal_table[decode_table_size];
};
constexpr uint32_t fast_length_mask = 0x1F;
constexpr uint32_t fast_count_shift = 5;
constexpr uint32_t fast_not_literal = 1u << 7;

// Reads HLIT, HDIST, HCLEN, the code-length code and the code lengths, checks
// that the one-pixel distance has the one-bit code 0, and builds the decode
// tables. False for anything this decoder does not read.
bool read_dynamic_block_header(bit_reader& bits, uint32_t channels, dynamic_header& header);

// Decodes the zlib stream of zlib_size bytes at source (source_size bytes
// readable, at least zlib_size + 4) into width x height pixels of
// output_channels bytes. False on any fault of the data.
bool inflate_pixels(const uint8_t* source, size_t source_size, size_t zlib_size, uint32_t width, uint32_t height,
                    uint32_t file_channels, uint32_t output_channels, uint8_t* out);

// The smallest zlib stream, in bytes, that can hold such an image: a bound
// for refusing implausible sizes before the output is allocated.
uint64_t minimum_stream_size(uint32_t width, uint32_t height, uint32_t file_channels, bool stored);
}  // namespace fast_png_impl
}  // namespace zev
