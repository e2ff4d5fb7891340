// The pixel compressors of the fast PNG encoder. Speed comes from a narrow
// design: the only matches are runs of the pixel to the left (distance one
// pixel, never across rows), codes are at most 12 bits and kept bit-reversed,
// and a 64-bit bit buffer is stored eight bytes at a time after each pixel.
#include "toolkit/core/fast_png_encoder_impl.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include <sys/mman.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "toolkit/core/fast_png.h"
#include "toolkit/core/fast_png_deflate_impl.h"
#include "toolkit/core/fast_png_huffman_impl.h"

namespace zev
{
namespace fast_png_impl
{
namespace
{
// The longest run: 255 bytes for three channels, 252 for four, so every run
// length has a code in the built-in tables (which stop below 258).
template <int Channels>
constexpr uint32_t max_run_pixels = 255 / Channels;

// The pixel's bytes in the low bits of a 32-bit value, for comparing. Three-
// channel rows are read four bytes at a time; the rows carry spare bytes at
// their end for the last pixel's extra byte.
template <int Channels>
inline uint32_t load_pixel(const uint8_t* p)
{
    uint32_t value;
    std::memcpy(&value, p, 4);
    if (Channels == 3)
    {
#if __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
        value >>= 8;
#else
        value &= 0xFFFFFF;
#endif
    }
    return value;
}

// Cuts one filtered row into tokens: the filter byte with the first pixel,
// then literal pixels and runs of the previous pixel. The sink returns false
// to stop (its output is full).
template <int Channels, typename Sink>
inline bool tokenize_row(const uint8_t* row, uint32_t width, Sink& sink)
{
    const uint8_t* p = row + 1;
    if (!sink.row_start(row[0], p))
        return false;
    uint32_t previous = load_pixel<Channels>(p);
    p += Channels;
    uint32_t x = 1;
    while (x < width)
    {
        const uint32_t current = load_pixel<Channels>(p);
        if (current != previous)
        {
            if (!sink.pixel(p))
                return false;
            previous = current;
            p += Channels;
            ++x;
            continue;
        }
        const uint32_t limit = std::min(width - x, max_run_pixels<Channels>);
        uint32_t run = 1;
        while (run < limit && load_pixel<Channels>(p + run * Channels) == previous)
            ++run;
        if (!sink.run(run))
            return false;
        p += run * Channels;
        x += run;
    }
    return true;
}

// Filters the image row by row into one row buffer (filter None for the
// first row, Up below it) and hands each row to tokenize_row. The Adler-32
// of the filtered rows is added up on the way, for the end of the stream.
template <int Channels>
class row_filter
{
public:
    row_filter(const uint8_t* pixels, uint32_t width) : source(pixels), row_bytes(size_t(width) * Channels)
    {
        // Spare bytes after the row: three-channel pixels are read four bytes at a time.
        buffer.assign(1 + row_bytes + 7, 0);
    }

    const uint8_t* row(uint32_t y)
    {
        const uint8_t* current = source + y * row_bytes;
        uint8_t* destination = buffer.data() + 1;
        if (y == 0)
        {
            buffer[0] = 0;
            std::memcpy(destination, current, row_bytes);
        }
        else
        {
            buffer[0] = 2;
            subtract_row(destination, current, current - row_bytes, row_bytes);
        }
        adler = fast_png_adler32(buffer.data(), 1 + row_bytes, adler);
        return buffer.data();
    }

    uint32_t adler = 1;

private:
    const uint8_t* source;
    size_t row_bytes;
    std::vector<uint8_t> buffer;
};

template <int Channels, typename Sink>
bool tokenize_image(const uint8_t* pixels, uint32_t width, uint32_t height, Sink& sink, uint32_t& adler)
{
    row_filter<Channels> filter(pixels, width);
    for (uint32_t y = 0; y < height; ++y)
        if (!tokenize_row<Channels>(filter.row(y), width, sink))
            return false;
    adler = filter.adler;
    return true;
}

// A literal/length code as one table entry: the bit-reversed code in the low
// 16 bits, its length above.
struct code_entry_table
{
    uint32_t literal[288];
    // Per run length in pixels: the length code, its extra bits and the
    // one-bit distance code 0, as one field.
    uint32_t run_bits[86];
    uint32_t run_size[86];
};

template <int Channels>
void fill_run_codes(code_entry_table& table, const uint16_t* codes, const uint8_t* sizes)
{
    for (uint32_t pixels = 1; pixels <= max_run_pixels<Channels>; ++pixels)
    {
        const int length = int(pixels) * Channels;
        const int symbol = length_symbol(length);
        const uint32_t extra_bits = length_extra_bits[symbol - 257];
        const uint32_t extra = uint32_t(length - length_base[symbol - 257]);
        // A code built from the image has codes only for the runs it holds.
        if (sizes[symbol] == 0)
        {
            table.run_bits[pixels] = table.run_size[pixels] = 0;
            continue;
        }
        table.run_bits[pixels] = codes[symbol] | (extra << sizes[symbol]);
        table.run_size[pixels] = sizes[symbol] + extra_bits + 1;
    }
}

// Writes tokens with a given code. The filter byte goes out together with
// the first pixel (one pass) or as an item of its own (the second pass, over
// the code list), where the buffer is stored; both give the same bits.
template <int Channels>
class code_writer
{
public:
    code_writer(const code_entry_table& code_table, bit_writer& bit_output) : table(code_table), bits(bit_output) {}

    bool row_start(uint8_t filter, const uint8_t* first)
    {
        add_literal(filter);
        return pixel(first);
    }

    bool literal(uint8_t value)
    {
        add_literal(value);
        return bits.store();
    }

    bool pixel(const uint8_t* p)
    {
        add_literal(p[0]);
        add_literal(p[1]);
        add_literal(p[2]);
        if (Channels == 4)
        {
            // The filter byte and three literals may already fill 55 bits.
            if (bits.bit_buf_size > 48 && !bits.store())
                return false;
            add_literal(p[3]);
        }
        return bits.store();
    }

    bool run(uint32_t pixels)
    {
        assert(table.run_size[pixels] != 0);
        bits.add_bits(table.run_bits[pixels], table.run_size[pixels]);
        return bits.store();
    }

private:
    void add_literal(uint8_t value)
    {
        const uint32_t entry = table.literal[value];
        bits.add_bits(entry & 0xFFFF, entry >> 16);
    }

    const code_entry_table& table;
    bit_writer& bits;
};

// The code list of the two-pass compressor: the first pass counts the
// symbols and records each item, so the second pass writes the items without
// filtering and cutting the pixels again. An item is a kind byte and its
// bytes: 0 and a count n (1 to 255): n pixels of literals, whose n x Channels
// bytes follow; 1: a single literal (the filter byte), whose byte follows;
// k >= 2: a run of k + 1 bytes.
template <int Channels>
class code_list
{
public:
    static constexpr uint8_t pixel_item = 0;
    static constexpr uint8_t literal_item = 1;

    // Room for the most an image can need: a filter byte and a pixel item of
    // its own for every pixel.
    code_list(uint32_t width, uint32_t height, uint32_t* symbol_counts)
        : items(allocate_list(size_t(height) * (2 + size_t(width) * (2 + Channels)))), end(items.get()),
          counts(symbol_counts)
    {
    }

    bool row_start(uint8_t filter, const uint8_t* first)
    {
        ++counts[filter];
        *end++ = literal_item;
        *end++ = filter;
        pixel_count = nullptr;
        return pixel(first);
    }

    bool pixel(const uint8_t* p)
    {
        for (int i = 0; i < Channels; ++i)
            ++counts[p[i]];
        if (pixel_count != nullptr && *pixel_count < 255)
            ++*pixel_count;
        else
        {
            *end++ = pixel_item;
            pixel_count = end;
            *end++ = 1;
        }
        std::memcpy(end, p, Channels);
        end += Channels;
        return true;
    }

    bool run(uint32_t pixels)
    {
        const int length = int(pixels) * Channels;
        ++counts[length_symbol(length)];
        *end++ = static_cast<uint8_t>(length - 1);
        pixel_count = nullptr;
        return true;
    }

    // Hands every item, in order, to the writer.
    bool write(code_writer<Channels>& writer) const
    {
        for (const uint8_t* at = items.get(); at < end;)
        {
            const uint8_t kind = *at++;
            bool written;
            if (kind == pixel_item)
            {
                written = true;
                for (int n = *at++; n > 0 && written; --n, at += Channels)
                    written = writer.pixel(at);
            }
            else if (kind == literal_item)
                written = writer.literal(*at++);
            else
                written = writer.run((uint32_t(kind) + 1) / Channels);
            if (!written)
                return false;
        }
        return true;
    }

private:
    struct release
    {
        void operator()(uint8_t* list) const { std::free(list); }
    };

    // A list as large as the image: in huge pages where the system offers
    // them, as touching it page by page would cost more than the pass saves.
    static uint8_t* allocate_list(size_t size)
    {
        constexpr size_t huge_page = size_t(2) << 20;
        const size_t rounded = (size + huge_page - 1) / huge_page * huge_page;
        void* list = std::aligned_alloc(huge_page, rounded);
        if (list == nullptr)
            throw std::bad_alloc();
        ::madvise(list, rounded, MADV_HUGEPAGE);
        return static_cast<uint8_t*>(list);
    }

    std::unique_ptr<uint8_t[], release> items;
    uint8_t* end;
    uint32_t* counts;
    uint8_t* pixel_count = nullptr;  // of the pixel item still open, if any
};

// The end-of-block code, zero bits to a byte boundary and the Adler-32.
bool finish_stream(bit_writer& bits, uint16_t end_code, uint8_t end_size, uint32_t adler)
{
    assert(bits.bit_buf_size <= 7);
    if (!bits.put_bits(end_code, end_size) || !bits.flush_to_byte())
        return false;
    uint8_t trailer[4];
    store_be32(trailer, adler);
    return bits.put_bytes(trailer, 4);
}

template <int Channels>
size_t compress_one_pass_channels(const uint8_t* pixels, uint32_t width, uint32_t height, uint8_t* out,
                                  size_t capacity)
{
    const preamble& start = Channels == 3 ? preamble_rgb : preamble_rgba;
    const code_table& code = Channels == 3 ? fixed_code_rgb : fixed_code_rgba;
    if (capacity <= start.size - 1)
        return 0;

    bit_writer bits;
    bits.out = out;
    bits.capacity = capacity;
    if (!bits.put_bytes(start.bytes, start.size))
        return 0;
    bits.bit_buf = start.pending_bits;
    bits.bit_buf_size = start.pending_bit_count;

    code_entry_table table;
    uint16_t codes[288];
    uint8_t sizes[288];
    for (int i = 0; i < 288; ++i)
    {
        codes[i] = code[i].code;
        sizes[i] = code[i].size;
        table.literal[i] = code[i].code | (uint32_t(code[i].size) << 16);
    }
    fill_run_codes<Channels>(table, codes, sizes);

    code_writer<Channels> writer(table, bits);
    uint32_t adler = 0;
    if (!tokenize_image<Channels>(pixels, width, height, writer, adler))
        return 0;
    if (!finish_stream(bits, code[256].code, code[256].size, adler))
        return 0;
    return bits.pos;
}

template <int Channels>
size_t compress_two_pass_channels(const uint8_t* pixels, uint32_t width, uint32_t height, uint8_t* out,
                                  size_t capacity)
{
    bit_writer bits;
    bits.out = out;
    bits.capacity = capacity;
    // The zlib header 78 01 and BFINAL.
    bits.bit_buf = 0x10178;
    bits.bit_buf_size = 17;

    uint32_t counts[288] = {};
    code_list<Channels> items(width, height, counts);
    uint32_t adler = 0;
    tokenize_image<Channels>(pixels, width, height, items, adler);
    counts[256] = 1;

    huffman_state dh;
    std::memset(&dh, 0, sizeof(dh));
    scale_frequencies(counts, dh.m_huff_count[0]);
    const int dist_sym = Channels - 1;
    dh.m_huff_count[1][dist_sym] = 1;
    dh.m_huff_count[1][Channels] = 1;
    if (!write_dynamic_block_header(dh, bits))
        return 0;
    assert(dh.m_huff_codes[1][dist_sym] == 0 && dh.m_huff_code_sizes[1][dist_sym] == 1);

    code_entry_table table;
    for (int i = 0; i < 288; ++i)
        table.literal[i] = dh.m_huff_codes[0][i] | (uint32_t(dh.m_huff_code_sizes[0][i]) << 16);
    fill_run_codes<Channels>(table, dh.m_huff_codes[0], dh.m_huff_code_sizes[0]);

    code_writer<Channels> writer(table, bits);
    if (!items.write(writer))
        return 0;
    if (!finish_stream(bits, dh.m_huff_codes[0][256], dh.m_huff_code_sizes[0][256], adler))
        return 0;
    return bits.pos;
}
}  // namespace

size_t compress_one_pass(const uint8_t* pixels, uint32_t width, uint32_t height, uint32_t channels, uint8_t* out,
                         size_t capacity)
{
    return channels == 3 ? compress_one_pass_channels<3>(pixels, width, height, out, capacity)
                         : compress_one_pass_channels<4>(pixels, width, height, out, capacity);
}

size_t compress_two_pass(const uint8_t* pixels, uint32_t width, uint32_t height, uint32_t channels, uint8_t* out,
                         size_t capacity)
{
    return channels == 3 ? compress_two_pass_channels<3>(pixels, width, height, out, capacity)
                         : compress_two_pass_channels<4>(pixels, width, height, out, capacity);
}

void deflate_stored(const uint8_t* pixels, uint32_t width, uint32_t height, uint32_t channels,
                    std::vector<uint8_t>& out)
{
    const size_t row_bytes = size_t(width) * channels;
    size_t remaining = size_t(height) * (1 + row_bytes);
    size_t block_left = 0;
    uint32_t adler = 1;
    const uint8_t zlib_header[2] = {0x78, 0x01};
    out.insert(out.end(), zlib_header, zlib_header + 2);
    // The bytes of the stream, cut into blocks of at most 65535 bytes.
    auto put = [&](const uint8_t* bytes, size_t count) {
        adler = fast_png_adler32(bytes, count, adler);
        while (count > 0)
        {
            if (block_left == 0)
            {
                block_left = std::min<size_t>(remaining, 65535);
                const uint8_t header[5] = {static_cast<uint8_t>(remaining < 65536 ? 1 : 0),
                                           static_cast<uint8_t>(block_left), static_cast<uint8_t>(block_left >> 8),
                                           static_cast<uint8_t>(~block_left), static_cast<uint8_t>(~block_left >> 8)};
                out.insert(out.end(), header, header + 5);
            }
            const size_t piece = std::min(count, block_left);
            out.insert(out.end(), bytes, bytes + piece);
            bytes += piece;
            count -= piece;
            block_left -= piece;
            remaining -= piece;
        }
    };
    const uint8_t filter_none = 0;
    for (uint32_t y = 0; y < height; ++y)
    {
        put(&filter_none, 1);
        put(pixels + y * row_bytes, row_bytes);
    }
    uint8_t trailer[4];
    store_be32(trailer, adler);
    out.insert(out.end(), trailer, trailer + 4);
}

// row = current - above, byte by byte modulo 256.
void subtract_row(uint8_t* row, const uint8_t* current, const uint8_t* above, size_t size)
{
    size_t i = 0;
#ifdef __SSE2__
    for (; i + 16 <= size; i += 16)
    {
        const __m128i difference = _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(current + i)),
                                                _mm_loadu_si128(reinterpret_cast<const __m128i*>(above + i)));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(row + i), difference);
    }
#endif
    for (; i < size; ++i)
        row[i] = static_cast<uint8_t>(current[i] - above[i]);
}
}  // namespace fast_png_impl
}  // namespace zev
