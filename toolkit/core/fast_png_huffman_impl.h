// Internals of the fast PNG encoder: the bit writer and the builder of the
// length-limited canonical Huffman codes of one dynamic deflate block
// (RFC 1951), with the block header that declares them. Everything works on
// at most 288 symbols in fixed arrays and allocates nothing.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zev
{
namespace fast_png_impl
{
constexpr int max_huff_symbols_0 = 288;     // literal/length symbols
constexpr int max_huff_symbols_1 = 32;      // distance symbols
constexpr int DEFL_MAX_HUFF_SYMBOLS_2 = 19;  // code-length symbols
constexpr int max_supported_code_size = 32;

// Table 0: literal/length (codes up to 12 bits), table 1: distance (12 bits),
// table 2: code lengths (7 bits). Codes are stored bit-reversed, ready to be
// written least significant bit first; a size of 0 means the symbol has none.
struct huffman_state
{
    uint16_t m_huff_count[3][max_huff_symbols_0];
    uint16_t m_huff_codes[3][max_huff_symbols_0];
    uint8_t m_huff_code_sizes[3][max_huff_symbols_0];
};

// A deflate bit stream written into a buffer of fixed capacity: bits fill a
// 64-bit buffer from its least significant bit and leave it as whole bytes.
struct bit_writer
{
    uint8_t* out = nullptr;
    size_t capacity = 0;
    size_t pos = 0;
    uint64_t bit_buf = 0;
    uint32_t bit_buf_size = 0;

    // ORs in a field of length bits and moves out whole bytes one at a time,
    // each after a room test. False when a byte does not fit.
    bool put_bits(uint64_t bits, uint32_t length)
    {
        assert((length) >= 1 && (length) <= 16);
        assert((bits) < (1ULL << (length)));
        bit_buf |= bits << bit_buf_size;
        bit_buf_size += length;
        assert(bit_buf_size <= 64);
        return move_out_whole_bytes();
    }

    // Moves the buffer's whole bytes out one at a time, each after a room
    // test. False when a byte does not fit.
    bool move_out_whole_bytes()
    {
        while (bit_buf_size >= 8)
        {
            if (pos >= capacity)
                return false;
            out[pos++] = static_cast<uint8_t>(bit_buf);
            bit_buf >>= 8;
            bit_buf_size -= 8;
        }
        return true;
    }

    // The hot path's form: adds bits without moving any out; the caller
    // stores the buffer before it can hold more than 64 bits.
    void add_bits(uint64_t bits, uint32_t length)
    {
        bit_buf |= bits << bit_buf_size;
        bit_buf_size += length;
    }

    // Stores all eight buffer bytes at the output position and keeps the 0 to
    // 7 bits that do not make a whole byte. False when 8 bytes of room are
    // missing.
    bool store()
    {
        if (capacity - pos < 8)
            return false;
        uint64_t value = bit_buf;
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
        value = __builtin_bswap64(value);
#endif
        std::memcpy(out + pos, &value, 8);
        const uint32_t bytes = bit_buf_size >> 3;
        pos += bytes;
        // A shift by 64 is undefined, and a full buffer leaves nothing behind.
        bit_buf = bytes == 8 ? 0 : bit_buf >> (bytes * 8);
        bit_buf_size &= 7;
        return true;
    }

    // Pads with zero bits to a byte boundary and writes the pending bytes.
    bool flush_to_byte()
    {
        if (bit_buf_size & 7)
            bit_buf_size = (bit_buf_size + 7) & ~7u;
        return move_out_whole_bytes();
    }

    bool put_bytes(const uint8_t* bytes, size_t count)
    {
        assert(bit_buf_size == 0);
        if (capacity - pos < count)
            return false;
        std::memcpy(out + pos, bytes, count);
        pos += count;
        return true;
    }
};

// A symbol and its sort key (frequency, later code length) as the in-place
// code construction uses them.
struct sym_freq
{
    uint16_t key;
    uint16_t symbol;
};

// 288 counts into 16-bit frequencies that sum to at most 65535, every nonzero
// count staying nonzero.
void scale_frequencies(const uint32_t* counts, uint16_t* frequencies);

// Builds the codes of tables 0, 1 and 2 from their frequencies and writes the
// dynamic block header after the bits already in the writer (zlib header and
// BFINAL). False when the output has no room; the header is then incomplete.
bool write_dynamic_block_header(huffman_state& dh, bit_writer& writer);

// Minimum-redundancy code lengths (Moffat and Katajainen, in place) for pairs
// sorted by ascending frequency; the keys become the lengths.
void minimum_redundancy_lengths(sym_freq* pairs, int count);

// Limits the longest code to limit bits while keeping the code complete:
// counts[l] is the number of codes of length l (1..32); symbol_count is the
// number of symbols with a code.
void limit_code_lengths(int* counts, int symbol_count, int limit);

// Builds the length-limited canonical code of one table of dh from its
// frequencies (its first symbol_count entries).
void build_huffman_code(huffman_state& dh, int table, int symbol_count, int limit);
}  // namespace fast_png_impl
}  // namespace zev
