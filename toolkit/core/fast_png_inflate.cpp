// Decoding of the fast PNG encoder's deflate streams into the output image,
// row by row: one 12-bit table lookup per code (often up to three literals at
// once), runs expanded by repeating the pixel, then the Up reconstruction (or
// the channel conversion) over the row just written. Every source read is
// bounded by the bit reader and every output write by the row's end.
#include "toolkit/core/fast_png_decoder_impl.h"

#include <algorithm>
#include <cassert>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "toolkit/core/fast_png_deflate_impl.h"

#if __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "the fast PNG decoder packs pixels for a little-endian processor"
#endif

namespace zev
{
namespace fast_png_impl
{
namespace
{
constexpr uint8_t code_length_read_order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// Decodes one row's filtered bytes (after its filter byte) into row, which
// holds exactly row_size bytes. While four bytes of the row remain, one
// lookup takes up to three literals and stores four bytes; the rest of the
// row, runs and near the end of the source, one symbol per lookup.
template <uint32_t FileChannels>
bool decode_filtered_row(bit_reader& bits, const uint32_t* table, const uint32_t* literal_table, uint8_t* row,
                         size_t row_size)
{
    const uint8_t* const source = bits.source;
    const size_t size = bits.size;
    size_t pos = bits.pos;
    uint64_t buffer = bits.buffer;
    uint32_t count = bits.count;
    bool ok = false;

    uint8_t* out = row;
    uint8_t* const end = row + row_size;
    for (;;)
    {
        if (end - out >= 8 && pos + 8 <= size)
        {
            // One refill serves two lookups (24 bits at most) and leaves
            // enough for the general path below.
            uint64_t value;
            std::memcpy(&value, source + pos, 8);
            buffer |= value << count;
            pos += (63 - count) >> 3;
            count |= 56;
            uint32_t fast = literal_table[buffer & decode_table_mask];
            if (!(fast & fast_not_literal))
            {
                uint32_t literals = fast >> 8;
                std::memcpy(out, &literals, 4);
                out += (fast >> fast_count_shift) & 3;
                buffer >>= fast & fast_length_mask;
                count -= fast & fast_length_mask;
                fast = literal_table[buffer & decode_table_mask];
                if (!(fast & fast_not_literal))
                {
                    literals = fast >> 8;
                    std::memcpy(out, &literals, 4);
                    out += (fast >> fast_count_shift) & 3;
                    buffer >>= fast & fast_length_mask;
                    count -= fast & fast_length_mask;
                    continue;
                }
            }
        }
        else if (end - out >= 4 && pos + 8 <= size)
        {
            uint64_t value;
            std::memcpy(&value, source + pos, 8);
            buffer |= value << count;
            pos += (63 - count) >> 3;
            count |= 56;
            const uint32_t fast = literal_table[buffer & decode_table_mask];
            if (!(fast & fast_not_literal))
            {
                const uint32_t literals = fast >> 8;
                std::memcpy(out, &literals, 4);
                out += (fast >> fast_count_shift) & 3;
                buffer >>= fast & fast_length_mask;
                count -= fast & fast_length_mask;
                continue;
            }
        }
        else
        {
            if (out == end)
                break;
            if (count < 32)
            {
                bits.pos = pos;
                bits.buffer = buffer;
                bits.count = count;
                bits.refill();
                pos = bits.pos;
                buffer = bits.buffer;
                count = bits.count;
            }
        }

        const uint32_t entry = table[buffer & decode_table_mask];
        const uint32_t symbol = entry_symbol(entry);
        const uint32_t length = entry_length(entry);
        if (length == 0)
            goto done;
        buffer >>= length;
        count -= length;
        if (symbol < 256)
        {
            *out++ = static_cast<uint8_t>(symbol);
            continue;
        }

        // A run of the previous pixel: only between whole pixels, of whole
        // pixels, inside the row, at the distance of one pixel (code 0).
        const size_t written = size_t(out - row);
        const uint32_t index = symbol - 257;
        if (written % FileChannels != 0 || index >= 29)
            goto done;
        const uint32_t extra_bits = length_extra_bits[index];
        const uint32_t run_length = length_base[index] + static_cast<uint32_t>(buffer & ((1u << extra_bits) - 1));
        const uint32_t distance_bit = static_cast<uint32_t>(buffer >> extra_bits) & 1;
        buffer >>= extra_bits + 1;
        count -= extra_bits + 1;
        if (distance_bit != 0 || run_length % FileChannels != 0 || run_length > size_t(end - out))
            goto done;
        uint32_t previous = 0;
        if (written != 0)
            std::memcpy(&previous, out - FileChannels, FileChannels);
        if (previous == 0)
        {
            std::memset(out, 0, run_length);  // the usual run: rows that repeat the row above
        }
        else if (FileChannels == 4)
        {
            const uint64_t two_pixels = previous | (uint64_t(previous) << 32);
            uint32_t i = 0;
            for (; i + 8 <= run_length; i += 8)
                std::memcpy(out + i, &two_pixels, 8);
            if (i < run_length)
                std::memcpy(out + i, &previous, 4);
        }
        else
        {
            for (uint32_t i = 0; i < run_length; i += FileChannels)
                std::memcpy(out + i, &previous, FileChannels);
        }
        out += run_length;
    }
    ok = true;
done:
    bits.pos = pos;
    bits.buffer = buffer;
    bits.count = count;
    return ok;
}

// row += above, byte by byte modulo 256.
void add_row_above(uint8_t* row, const uint8_t* above, size_t size)
{
    size_t i = 0;
#ifdef __SSE2__
    for (; i + 16 <= size; i += 16)
    {
        const __m128i sum = _mm_add_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(row + i)),
                                         _mm_loadu_si128(reinterpret_cast<const __m128i*>(above + i)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i), sum);
    }
#endif
    for (; i < size; ++i)
        row[i] = static_cast<uint8_t>(row[i] + above[i]);
}

// A filtered row of one channel count into an output row of the other:
// alpha 255 added, or alpha dropped; the row above added unless first.
template <uint32_t FileChannels, uint32_t OutputChannels>
void convert_row(const uint8_t* filtered, uint8_t* row, const uint8_t* above, uint32_t width)
{
    for (uint32_t x = 0; x < width; ++x, filtered += FileChannels, row += OutputChannels)
    {
        for (uint32_t c = 0; c < 3; ++c)
            row[c] = static_cast<uint8_t>(filtered[c] + (above ? above[x * OutputChannels + c] : 0));
        if (OutputChannels == 4)
            row[3] = 255;
    }
}

template <uint32_t FileChannels, uint32_t OutputChannels>
bool inflate_huffman(bit_reader& bits, const uint32_t* table, const uint32_t* literal_table, uint32_t width,
                     uint32_t height, uint8_t* out, size_t stream_bits)
{
    const size_t file_row = size_t(width) * FileChannels;
    const size_t output_row = size_t(width) * OutputChannels;
    // With equal channel counts the filtered bytes go straight into the
    // output row and the row above is added afterwards.
    std::vector<uint8_t> scratch(FileChannels == OutputChannels ? 0 : file_row);
    for (uint32_t y = 0; y < height; ++y)
    {
        bits.refill();
        const uint32_t entry = table[bits.buffer & decode_table_mask];
        const uint32_t length = entry_length(entry);
        const uint32_t expected_filter = y == 0 ? 0 : 2;
        if (length == 0 || entry_symbol(entry) != expected_filter)
            return false;
        bits.take(length);
        uint8_t* row = out + y * output_row;
        const uint8_t* above = y == 0 ? nullptr : row - output_row;
        uint8_t* filtered = FileChannels == OutputChannels ? row : scratch.data();
        if (!decode_filtered_row<FileChannels>(bits, table, literal_table, filtered, file_row) ||
            bits.consumed_bits() > stream_bits)
            return false;
        if (FileChannels != OutputChannels)
            convert_row<FileChannels, OutputChannels>(filtered, row, above, width);
        else if (above)
            add_row_above(row, above, output_row);
    }
    bits.refill();
    const uint32_t entry = table[bits.buffer & decode_table_mask];
    if (entry_length(entry) == 0 || entry_symbol(entry) != 256)
        return false;
    bits.take(entry_length(entry));
    return true;
}

// Stored blocks: one filter byte 0 at the start of each row, then the row's
// bytes, copied with the channel conversion.
bool inflate_stored_pixels(const uint8_t* zlib, size_t zlib_size, uint32_t width, uint32_t height,
                           uint32_t file_channels, uint32_t output_channels, uint8_t* out)
{
    const size_t stream_end = zlib_size - 4;
    const size_t file_row = size_t(width) * file_channels;
    const size_t output_size = size_t(width) * height * output_channels;
    size_t pos = 2;
    size_t out_pos = 0;
    size_t column = 0;   // bytes of the current row seen, filter byte included
    uint32_t channel = 0;  // byte within the current pixel
    for (;;)
    {
        if (stream_end - pos < 5)
            return false;
        const uint8_t header = zlib[pos];
        if (header & 6)
            return false;
        const size_t length = zlib[pos + 1] | (size_t(zlib[pos + 2]) << 8);
        const size_t complement = zlib[pos + 3] | (size_t(zlib[pos + 4]) << 8);
        if ((length ^ 0xFFFF) != complement)
            return false;
        pos += 5;
        if (stream_end - pos < length)
            return false;
        const uint8_t* p = zlib + pos;
        const uint8_t* const block_end = p + length;
        while (p < block_end)
        {
            if (column == 0)
            {
                if (*p++ != 0)
                    return false;
                column = 1;
                continue;
            }
            size_t take = std::min<size_t>(size_t(block_end - p), file_row + 1 - column);
            if (file_channels == output_channels)
            {
                if (take > output_size - out_pos)
                    return false;
                std::memcpy(out + out_pos, p, take);
                out_pos += take;
                p += take;
            }
            else
            {
                for (size_t i = 0; i < take; ++i)
                {
                    const uint8_t value = *p++;
                    if (channel < output_channels)
                    {
                        if (out_pos >= output_size)
                            return false;
                        out[out_pos++] = value;
                    }
                    if (++channel == file_channels)
                    {
                        channel = 0;
                        if (output_channels == 4)
                        {
                            if (out_pos >= output_size)
                                return false;
                            out[out_pos++] = 255;
                        }
                    }
                }
            }
            column += take;
            if (column == file_row + 1)
                column = 0;
        }
        pos += length;
        if (header & 1)
            return column == 0 && channel == 0 && pos == stream_end && out_pos == output_size;
    }
}
}  // namespace

bool build_decode_table(const uint8_t* lengths, int count, uint32_t* table)
{
    uint32_t counts[16] = {};
    for (int i = 0; i < count; ++i)
    {
        if (lengths[i] > FAST_PNG_DECODER_TABLE_BITS)
            return false;
        ++counts[lengths[i]];
    }
    counts[0] = 0;
    uint32_t used = 0;
    uint32_t kraft = 0;
    for (uint32_t length = 1; length <= FAST_PNG_DECODER_TABLE_BITS; ++length)
    {
        used += counts[length];
        kraft += counts[length] << (FAST_PNG_DECODER_TABLE_BITS - length);
    }
    if (used != 1 && kraft != decode_table_size)
        return false;

    std::fill(table, table + decode_table_size, no_code_entry);
    uint32_t next_code[16] = {};
    uint32_t code = 0;
    for (uint32_t length = 1; length <= FAST_PNG_DECODER_TABLE_BITS; ++length)
    {
        code = (code + counts[length - 1]) << 1;
        next_code[length] = code;
    }
    for (int symbol = 0; symbol < count; ++symbol)
    {
        const uint32_t length = lengths[symbol];
        if (length == 0)
            continue;
        uint32_t value = next_code[length]++;
        uint32_t reversed = 0;
        for (uint32_t b = 0; b < length; ++b, value >>= 1)
            reversed = (reversed << 1) | (value & 1);
        for (uint32_t index = reversed; index < decode_table_size; index += 1u << length)
            table[index] = uint32_t(symbol) | (length << 9);
    }
    return true;
}

bool read_dynamic_block_header(bit_reader& bits, uint32_t channels, dynamic_header& header)
{
    assert((channels == 3) || (channels == 4));
    bits.refill();
    header.literal_count = bits.take(5) + 257;
    header.distance_count = bits.take(5) + 1;
    const uint32_t code_length_count = bits.take(4) + 4;

    uint8_t code_length_lengths[19] = {};
    for (uint32_t i = 0; i < code_length_count; ++i)
    {
        bits.refill();
        code_length_lengths[code_length_read_order[i]] = static_cast<uint8_t>(bits.take(3));
    }
    uint32_t code_length_table[decode_table_size];
    if (!build_decode_table(code_length_lengths, 19, code_length_table))
        return false;

    uint8_t lengths[288 + 32] = {};
    const uint32_t total = header.literal_count + header.distance_count;
    uint32_t filled = 0;
    while (filled < total)
    {
        bits.refill();
        const uint32_t entry = code_length_table[bits.buffer & decode_table_mask];
        const uint32_t length = entry_length(entry);
        if (length == 0)
            return false;
        bits.take(length);
        const uint32_t symbol = entry_symbol(entry);
        if (symbol <= 15)
        {
            // Longer codes than the table holds are not ours, though valid deflate.
            if (symbol > FAST_PNG_DECODER_TABLE_BITS)
                return false;
            lengths[filled++] = static_cast<uint8_t>(symbol);
            continue;
        }
        uint32_t repeat;
        uint8_t value = 0;
        if (symbol == 16)
        {
            if (filled == 0)
                return false;
            repeat = 3 + bits.take(2);
            value = lengths[filled - 1];
        }
        else if (symbol == 17)
        {
            repeat = 3 + bits.take(3);
        }
        else
        {
            repeat = 11 + bits.take(7);
        }
        if (repeat > total - filled)
            return false;
        std::memset(lengths + filled, value, repeat);
        filled += repeat;
    }

    std::memset(header.literal_lengths, 0, sizeof(header.literal_lengths));
    std::memcpy(header.literal_lengths, lengths, header.literal_count);
    std::memset(header.distance_lengths, 0, sizeof(header.distance_lengths));
    std::memcpy(header.distance_lengths, lengths + header.literal_count, header.distance_count);

    // Only the one-pixel distance (symbol channels - 1, with code 0) is used;
    // a second one-bit code may belong to symbol channels.
    uint32_t one_bit_codes = 0;
    for (uint32_t i = 0; i < header.distance_count; ++i)
        one_bit_codes += header.distance_lengths[i] == 1;
    if (one_bit_codes < 1 || one_bit_codes > 2 || header.distance_lengths[channels - 1] != 1)
        return false;
    if (one_bit_codes == 2 && header.distance_lengths[channels] != 1)
        return false;

    uint32_t* table = header.literal_table;
    if (!build_decode_table(header.literal_lengths, 288, table))
        return false;
    // Up to three literals per lookup when their codes fit in 12 bits.
    for (uint32_t index = 0; index < decode_table_size; ++index)
    {
        uint32_t fast = 0;
        uint32_t consumed = 0;
        uint32_t literals = 0;
        while (literals < 3)
        {
            const uint32_t entry = table[index >> consumed];
            const uint32_t length = entry_length(entry);
            if (entry_symbol(entry) >= 256 || consumed + length > FAST_PNG_DECODER_TABLE_BITS)
                break;
            fast |= entry_symbol(entry) << (8 + 8 * literals);
            consumed += length;
            ++literals;
        }
        header.fast_literal_table[index] =
            literals == 0 ? fast_not_literal : fast | consumed | (literals << fast_count_shift);
    }
    return true;
}

uint64_t minimum_stream_size(uint32_t width, uint32_t height, uint32_t file_channels, bool stored)
{
    const uint64_t filtered_size = uint64_t(height) * (1 + uint64_t(width) * file_channels);
    if (stored)
        return 2 + filtered_size + 5 + 4;
    // Every code takes a bit at least; a run covers at most 258 bytes with a
    // length code and the distance bit.
    const uint64_t row_bits = 1 + (2 * uint64_t(width) * file_channels) / 258;
    return 2 + (uint64_t(height) * row_bits) / 8 + 4;
}

bool inflate_pixels(const uint8_t* source, size_t source_size, size_t zlib_size, uint32_t width, uint32_t height,
                    uint32_t file_channels, uint32_t output_channels, uint8_t* out)
{
    assert(source_size >= (zlib_size + 4));
    assert((file_channels == 3) || (file_channels == 4));
    assert((output_channels == 3) || (output_channels == 4));
    if (zlib_size < 7 || source[0] != 0x78 || source[1] != 0x01)
        return false;
    if ((source[2] & 6) == 0)
        return inflate_stored_pixels(source, zlib_size, width, height, file_channels, output_channels, out);

    bit_reader bits;
    bits.source = source;
    bits.size = source_size;
    bits.pos = 2;
    bits.refill();
    const uint32_t final_block = bits.take(1);
    const uint32_t block_type = bits.take(2);
    if (final_block != 1 || block_type != 2)
        return false;
    dynamic_header header;
    if (!read_dynamic_block_header(bits, file_channels, header))
        return false;

    // The stream must end, with the end-of-block code, where the Adler-32 starts.
    const size_t stream_bits = (zlib_size - 4) * 8;
    bool ok;
    const uint32_t* table = header.literal_table;
    if (file_channels == 3)
        ok = output_channels == 3 ? inflate_huffman<3, 3>(bits, table, header.fast_literal_table, width, height, out, stream_bits)
                                  : inflate_huffman<3, 4>(bits, table, header.fast_literal_table, width, height, out, stream_bits);
    else
        ok = output_channels == 3 ? inflate_huffman<4, 3>(bits, table, header.fast_literal_table, width, height, out, stream_bits)
                                  : inflate_huffman<4, 4>(bits, table, header.fast_literal_table, width, height, out, stream_bits);
    if (!ok)
        return false;
    return (bits.consumed_bits() + 7) / 8 + 4 == zlib_size;
}
}  // namespace fast_png_impl
}  // namespace zev
