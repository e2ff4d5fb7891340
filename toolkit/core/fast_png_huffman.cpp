#include "toolkit/core/fast_png_huffman_impl.h"

#include <algorithm>

namespace zev
{
namespace fast_png_impl
{
namespace
{
// RFC 1951's order of the code-length code lengths in the block header.
constexpr uint8_t code_length_order[DEFL_MAX_HUFF_SYMBOLS_2] = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                                11, 4,  12, 3, 13, 2, 14, 1, 15};

// Stable two-pass radix sort by the 16-bit key; returns the sorted array
// (either of the two buffers).
sym_freq* radix_sort(int count, sym_freq* first, sym_freq* second)
{
    uint32_t histogram[2][256] = {};
    for (int i = 0; i < count; ++i)
    {
        ++histogram[0][first[i].key & 0xFF];
        ++histogram[1][first[i].key >> 8];
    }
    sym_freq* source = first;
    sym_freq* destination = second;
    for (int pass = 0; pass < 2; ++pass)
    {
        // With every key's high byte 0 the second pass would change nothing.
        if (pass == 1 && histogram[1][0] == static_cast<uint32_t>(count))
            break;
        uint32_t offsets[256];
        uint32_t total = 0;
        for (int i = 0; i < 256; ++i)
        {
            offsets[i] = total;
            total += histogram[pass][i];
        }
        const int shift = pass * 8;
        for (int i = 0; i < count; ++i)
            destination[offsets[(source[i].key >> shift) & 0xFF]++] = source[i];
        std::swap(source, destination);
    }
    return source;
}

// Canonical codes (RFC 1951): by length, then by symbol, stored bit-reversed.
void assign_canonical_codes(huffman_state& dh, int table, int symbol_count, int limit)
{
    int counts[max_supported_code_size + 1] = {};
    for (int i = 0; i < symbol_count; ++i)
        ++counts[dh.m_huff_code_sizes[table][i]];
    uint32_t next_code[max_supported_code_size + 1] = {};
    uint32_t code = 0;
    for (int length = 2; length <= limit; ++length)
    {
        code = (code + counts[length - 1]) << 1;
        next_code[length] = code;
    }
    for (int i = 0; i < symbol_count; ++i)
    {
        const int length = dh.m_huff_code_sizes[table][i];
        if (length == 0)
            continue;
        uint32_t value = next_code[length]++;
        uint32_t reversed = 0;
        for (int b = 0; b < length; ++b, value >>= 1)
            reversed = (reversed << 1) | (value & 1);
        dh.m_huff_codes[table][i] = static_cast<uint16_t>(reversed);
    }
}

// Run-length coding of the concatenated code lengths with the code-length
// alphabet: 16 repeats the previous length 3-6 times, 17 and 18 give 3-10 and
// 11-138 zeros.
class code_length_packer
{
public:
    explicit code_length_packer(uint16_t* symbol_counts) : counts(symbol_counts) {}

    void add(uint8_t length)
    {
        if (length == 0)
        {
            flush_repeats();
            if (++zero_count == 138)
                flush_zeros();
        }
        else
        {
            flush_zeros();
            if (length != previous)
            {
                flush_repeats();
                emit_symbol(length);
            }
            else if (++repeat_count == 6)
            {
                flush_repeats();
            }
        }
        previous = length;
    }

    void finish()
    {
        if (repeat_count)
            flush_repeats();
        else
            flush_zeros();
    }

    uint8_t packed[max_huff_symbols_0 + max_huff_symbols_1];
    int packed_count = 0;

private:
    void emit_symbol(uint8_t symbol)
    {
        ++counts[symbol];
        packed[packed_count++] = symbol;
    }

    void emit_with_extra(uint8_t symbol, int extra)
    {
        emit_symbol(symbol);
        packed[packed_count++] = static_cast<uint8_t>(extra);
    }

    void flush_repeats()
    {
        if (repeat_count == 0)
            return;
        if (repeat_count < 3)
        {
            for (int i = 0; i < repeat_count; ++i)
                emit_symbol(previous);
        }
        else
        {
            emit_with_extra(16, repeat_count - 3);
        }
        repeat_count = 0;
    }

    void flush_zeros()
    {
        if (zero_count == 0)
            return;
        if (zero_count < 3)
        {
            for (int i = 0; i < zero_count; ++i)
                emit_symbol(0);
        }
        else if (zero_count <= 10)
        {
            emit_with_extra(17, zero_count - 3);
        }
        else
        {
            emit_with_extra(18, zero_count - 11);
        }
        zero_count = 0;
    }

    uint16_t* counts;
    uint8_t previous = 0xFF;
    int repeat_count = 0;
    int zero_count = 0;
};
}  // namespace

void scale_frequencies(const uint32_t* counts, uint16_t* frequencies)
{
    uint64_t total = 0;
    for (int i = 0; i < max_huff_symbols_0; ++i)
        total += counts[i];
    if (total == 0)
    {
        std::fill(frequencies, frequencies + max_huff_symbols_0, uint16_t(0));
        return;
    }
    uint32_t sum = 0;
    for (int i = 0; i < max_huff_symbols_0; ++i)
    {
        if (counts[i] == 0)
        {
            frequencies[i] = 0;
            continue;
        }
        const uint64_t scaled = uint64_t(counts[i]) * 65535u / total;
        frequencies[i] = static_cast<uint16_t>(std::max<uint64_t>(1, scaled));
        sum += frequencies[i];
    }
    while (sum > 65535)
    {
        sum = 0;
        for (int i = 0; i < max_huff_symbols_0; ++i)
        {
            if (frequencies[i] > 1)
                frequencies[i] = static_cast<uint16_t>(frequencies[i] >> 1);
            sum += frequencies[i];
        }
    }
}

void minimum_redundancy_lengths(sym_freq* pairs, int count)
{
    if (count == 0)
        return;
    if (count == 1)
    {
        pairs[0].key = 1;
        return;
    }
    // Phase 1: combine the two smallest weights again and again; each internal
    // node's weight moves to its slot and the slots it consumed receive a
    // pointer to their parent.
    pairs[0].key = static_cast<uint16_t>(pairs[0].key + pairs[1].key);
    int root = 0;
    int leaf = 2;
    for (int next = 1; next < count - 1; ++next)
    {
        if (leaf >= count || pairs[root].key < pairs[leaf].key)
        {
            pairs[next].key = pairs[root].key;
            pairs[root++].key = static_cast<uint16_t>(next);
        }
        else
        {
            pairs[next].key = pairs[leaf++].key;
        }
        if (leaf >= count || (root < next && pairs[root].key < pairs[leaf].key))
        {
            pairs[next].key = static_cast<uint16_t>(pairs[next].key + pairs[root].key);
            pairs[root++].key = static_cast<uint16_t>(next);
        }
        else
        {
            pairs[next].key = static_cast<uint16_t>(pairs[next].key + pairs[leaf++].key);
        }
    }
    // Phase 2: parent pointers into internal node depths.
    pairs[count - 2].key = 0;
    for (int next = count - 3; next >= 0; --next)
        pairs[next].key = static_cast<uint16_t>(pairs[pairs[next].key].key + 1);
    // Phase 3: internal node depths into leaf depths.
    int available = 1;
    int used = 0;
    int depth = 0;
    int root_index = count - 2;
    int next = count - 1;
    while (available > 0)
    {
        while (root_index >= 0 && pairs[root_index].key == depth)
        {
            ++used;
            --root_index;
        }
        while (available > used)
        {
            pairs[next--].key = static_cast<uint16_t>(depth);
            --available;
        }
        available = 2 * used;
        ++depth;
        used = 0;
    }
}

void limit_code_lengths(int* counts, int symbol_count, int limit)
{
    if (symbol_count <= 1)
        return;
    for (int length = limit + 1; length <= max_supported_code_size; ++length)
    {
        counts[limit] += counts[length];
        counts[length] = 0;
    }
    uint32_t kraft = 0;
    for (int length = limit; length > 0; --length)
        kraft += static_cast<uint32_t>(counts[length]) << (limit - length);
    while (kraft != (1u << limit))
    {
        --counts[limit];
        for (int length = limit - 1; length > 0; --length)
        {
            if (counts[length])
            {
                --counts[length];
                counts[length + 1] += 2;
                break;
            }
        }
        --kraft;
    }
}

void build_huffman_code(huffman_state& dh, int table, int symbol_count, int limit)
{
    sym_freq first[max_huff_symbols_0];
    sym_freq second[max_huff_symbols_0];
    int used = 0;
    for (int i = 0; i < symbol_count; ++i)
    {
        if (dh.m_huff_count[table][i])
        {
            first[used].key = dh.m_huff_count[table][i];
            first[used].symbol = static_cast<uint16_t>(i);
            ++used;
        }
    }
    sym_freq* sorted = radix_sort(used, first, second);
    minimum_redundancy_lengths(sorted, used);

    int counts[max_supported_code_size + 1] = {};
    for (int i = 0; i < used; ++i)
        ++counts[sorted[i].key];
    limit_code_lengths(counts, used, limit);

    std::memset(dh.m_huff_code_sizes[table], 0, sizeof(dh.m_huff_code_sizes[table]));
    std::memset(dh.m_huff_codes[table], 0, sizeof(dh.m_huff_codes[table]));
    // The most frequent symbols, at the end of the sorted list, get the
    // shortest codes.
    int j = used;
    for (int length = 1; length <= limit; ++length)
        for (int n = counts[length]; n > 0; --n)
            dh.m_huff_code_sizes[table][sorted[--j].symbol] = static_cast<uint8_t>(length);
    assign_canonical_codes(dh, table, symbol_count, limit);
}

bool write_dynamic_block_header(huffman_state& dh, bit_writer& writer)
{
    dh.m_huff_count[0][256] = 1;
    build_huffman_code(dh, 0, max_huff_symbols_0, 12);
    build_huffman_code(dh, 1, max_huff_symbols_1, 12);

    int literal_count = 286;
    while (literal_count > 257 && dh.m_huff_code_sizes[0][literal_count - 1] == 0)
        --literal_count;
    int distance_count = 30;
    while (distance_count > 1 && dh.m_huff_code_sizes[1][distance_count - 1] == 0)
        --distance_count;

    std::memset(dh.m_huff_count[2], 0, sizeof(dh.m_huff_count[2]));
    code_length_packer packer(dh.m_huff_count[2]);
    for (int i = 0; i < literal_count; ++i)
        packer.add(dh.m_huff_code_sizes[0][i]);
    for (int i = 0; i < distance_count; ++i)
        packer.add(dh.m_huff_code_sizes[1][i]);
    packer.finish();

    build_huffman_code(dh, 2, DEFL_MAX_HUFF_SYMBOLS_2, 7);

    int code_length_count = DEFL_MAX_HUFF_SYMBOLS_2;
    while (code_length_count > 4 && dh.m_huff_code_sizes[2][code_length_order[code_length_count - 1]] == 0)
        --code_length_count;

    bool ok = writer.put_bits(2, 2);
    ok = ok && writer.put_bits(static_cast<uint64_t>(literal_count - 257), 5);
    ok = ok && writer.put_bits(static_cast<uint64_t>(distance_count - 1), 5);
    ok = ok && writer.put_bits(static_cast<uint64_t>(code_length_count - 4), 4);
    for (int i = 0; ok && i < code_length_count; ++i)
        ok = writer.put_bits(dh.m_huff_code_sizes[2][code_length_order[i]], 3);

    static constexpr uint8_t extra_bits[3] = {2, 3, 7};
    for (int i = 0; ok && i < packer.packed_count; ++i)
    {
        const uint8_t code = packer.packed[i];
        assert(code < DEFL_MAX_HUFF_SYMBOLS_2);
        ok = writer.put_bits(dh.m_huff_codes[2][code], dh.m_huff_code_sizes[2][code]);
        if (ok && code >= 16)
            ok = writer.put_bits(packer.packed[++i], extra_bits[code - 16]);
    }
    return ok;
}
}  // namespace fast_png_impl
}  // namespace zev
