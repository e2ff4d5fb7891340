/*
 * Checks the Huffman side of the fast PNG encoder: how symbol counts become 16-bit frequencies,
 * length-limited codes and the header of a dynamic deflate block. Most tests pass counts to
 * build_header, which scales them, writes the header and closes an empty block, then inspect the
 * code sizes left in the state and let zlib inflate the stream. Where the exact run-length coding
 * matters, parse_header takes the header apart without using the project's own decoder. The last
 * test turns to the constant preambles and compares what they declare with the built-in code
 * tables, through both zlib and the decoder.
 */
#include "toolkit/core/fast_png_huffman_impl.h"
#include "toolkit/core/fast_png_decoder_impl.h"
#include "toolkit/core/fast_png_deflate_impl.h"

#include <map>
#include <random>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

namespace
{
using namespace zev::fast_png_impl;

// Reads the run-length-coded code lengths of a dynamic block header bit by
// bit, independently of the decoder: each code-length symbol with its extra
// bits.
struct header_symbols
{
    uint32_t literal_count = 0;
    uint32_t distance_count = 0;
    std::vector<std::pair<uint32_t, uint32_t>> symbols;  // symbol, extra
};

// Rebuilds the canonical code-length code from its 3-bit sizes, then walks the coded sizes until
// literal_count + distance_count of them are accounted for. The stream has to hold a whole header,
// as read does not check for its end.
header_symbols parse_header(const std::vector<uint8_t>& stream)
{
    size_t bit = 16 + 3;  // zlib header, BFINAL, BTYPE
    // Fields are packed from the lowest bit of each byte upwards, so the first bit read becomes
    // bit 0 of the value.
    auto read = [&](uint32_t length) {
        uint32_t value = 0;
        for (uint32_t i = 0; i < length; ++i, ++bit)
            value |= uint32_t((stream[bit / 8] >> (bit % 8)) & 1) << i;
        return value;
    };
    header_symbols result;
    result.literal_count = read(5) + 257;
    result.distance_count = read(5) + 1;
    const uint32_t code_length_count = read(4) + 4;
    // Deflate sends the sizes of the code-length code in this order, so that rarely used ones fall
    // at the end and can be left out; those left out stay 0 here.
    static const uint8_t order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    uint8_t lengths[19] = {};
    for (uint32_t i = 0; i < code_length_count; ++i)
        lengths[order[i]] = static_cast<uint8_t>(read(3));
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> codes;  // (length, code) -> symbol
    uint32_t code = 0;
    // Canonical numbering: shorter codes first, by symbol within a length, with a shift on each
    // step to the next length. Sizes 1, 2, 2 give 0, then (1 << 1) = 10 and 11 in binary.
    for (uint32_t length = 1; length <= 7; ++length)
    {
        for (uint32_t symbol = 0; symbol < 19; ++symbol)
            if (lengths[symbol] == length)
                codes[{length, code++}] = symbol;
        code <<= 1;
    }
    uint32_t filled = 0;
    // Literal and distance sizes form one sequence, since a repeat may run across the border
    // between them.
    while (filled < result.literal_count + result.distance_count)
    {
        uint32_t value = 0;
        uint32_t length = 0;
        while (!codes.count({length, value}))
        {
            // Huffman codes arrive with their highest bit first, unlike the fields taken by read,
            // so they are gathered one bit at a time.
            value = (value << 1) | read(1);
            ++length;
            // No code-length code is longer than 7 bits, so the bits match nothing; the symbols
            // found so far are returned and the caller's comparison shows the damage.
            if (length > 7)
                return result;
        }
        const uint32_t symbol = codes[{length, value}];
        uint32_t extra = 0;
        // Symbol 16 repeats the previous size 3-6 times, 17 stands for 3-10 zeros and 18 for
        // 11-138. The raw extra bits are kept, so 138 zeros are recorded as {18, 127}.
        if (symbol == 16)
            filled += 3 + (extra = read(2));
        else if (symbol == 17)
            filled += 3 + (extra = read(3));
        else if (symbol == 18)
            filled += 11 + (extra = read(7));
        else
            ++filled;
        result.symbols.push_back({symbol, extra});
    }
    return result;
}

struct built_header
{
    huffman_state dh;
    std::vector<uint8_t> stream;
};

// The header of a block for these literal/length counts and the one-pixel
// distance of three-channel images, after the zlib header and BFINAL.
built_header build_header(const uint32_t* counts)
{
    built_header result;
    std::memset(&result.dh, 0, sizeof(result.dh));
    scale_frequencies(counts, result.dh.m_huff_count[0]);
    // Distance symbol 2 means distance 3, one RGB pixel back. Symbol 3 is counted too, so that two
    // one-bit codes fill the distance code.
    result.dh.m_huff_count[1][2] = 1;
    result.dh.m_huff_count[1][3] = 1;
    result.stream.assign(2048, 0);
    bit_writer bits;
    bits.out = result.stream.data();
    bits.capacity = result.stream.size();
    // The 17 bits already pending: the bytes 0x78 and 0x01 of the zlib header, then BFINAL = 1.
    // The header writer continues with BTYPE.
    bits.bit_buf = 0x10178;
    bits.bit_buf_size = 17;
    // EXPECT rather than ASSERT here, because a fatal assertion cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(write_dynamic_block_header(result.dh, bits));
    // End the block at once, so that zlib can check the header.
    EXPECT_TRUE(bits.put_bits(result.dh.m_huff_codes[0][256], result.dh.m_huff_code_sizes[0][256]));
    // The checksum after the last block starts on a byte boundary.
    EXPECT_TRUE(bits.flush_to_byte());
    const uint8_t adler_of_nothing[4] = {0, 0, 0, 1};
    EXPECT_TRUE(bits.put_bytes(adler_of_nothing, 4));
    result.stream.resize(bits.pos);
    return result;
}

// uncompress returns Z_OK only for a stream that is complete, has valid code sizes and ends in a
// matching Adler-32, so this checks the whole header at once.
bool zlib_inflates_to_nothing(const std::vector<uint8_t>& stream)
{
    uint8_t out[16];
    uLongf out_size = sizeof(out);
    return uncompress(out, &out_size, stream.data(), static_cast<uLong>(stream.size())) == Z_OK && out_size == 0;
}

// Sums 2^-size over the used symbols: 1.0 means a complete code, more an impossible one, less one
// with unused bit patterns. Sizes 1, 2, 2 give 0.5 + 0.25 + 0.25. Such sums are exact in a double,
// so the tests can ask for 1.0.
double kraft_sum(const uint8_t* sizes, int count)
{
    double sum = 0;
    for (int i = 0; i < count; ++i)
        if (sizes[i])
            sum += 1.0 / double(1u << sizes[i]);
    return sum;
}

TEST(FastPngHuffman, OnePixelImagesGetTheShortestCodes)
{
    uint32_t counts[288] = {};
    counts[0] = 1;  // filter byte
    counts[9] = 3;  // the pixel (9, 9, 9)
    counts[256] = 1;
    // The two counts of 1 merge into 2 and then join the 3, which leaves 9 one step from the root
    // and the others two.
    built_header grey = build_header(counts);
    EXPECT_EQ(grey.dh.m_huff_code_sizes[0][0], 2);
    EXPECT_EQ(grey.dh.m_huff_code_sizes[0][9], 1);
    EXPECT_EQ(grey.dh.m_huff_code_sizes[0][256], 2);
    EXPECT_TRUE(zlib_inflates_to_nothing(grey.stream));

    uint32_t black[288] = {};
    black[0] = 4;  // filter byte and the pixel (0, 0, 0)
    black[256] = 1;
    built_header zero = build_header(black);
    EXPECT_EQ(zero.dh.m_huff_code_sizes[0][0], 1);
    EXPECT_EQ(zero.dh.m_huff_code_sizes[0][256], 1);
    for (int symbol = 1; symbol < 288; ++symbol)
        EXPECT_EQ(zero.dh.m_huff_code_sizes[0][symbol], symbol == 256 ? 1 : 0) << symbol;
    EXPECT_TRUE(zlib_inflates_to_nothing(zero.stream));
}

TEST(FastPngHuffman, ScaledFrequenciesAreHalvedUntilTheyFit)
{
    uint32_t counts[288] = {};
    counts[0] = 4000000000u;
    for (int symbol = 1; symbol < 280; ++symbol)
        counts[symbol] = 1;  // each scales to 0 and is raised to 1
    counts[283] = 0;
    uint16_t frequencies[288];
    scale_frequencies(counts, frequencies);
    uint32_t sum = 0;
    for (int symbol = 0; symbol < 288; ++symbol)
    {
        sum += frequencies[symbol];
        EXPECT_EQ(frequencies[symbol] != 0, counts[symbol] != 0) << symbol;
    }
    EXPECT_LE(sum, 65535u);
    // Leaves room for one halving of a value near the 16-bit limit (65535 / 2 = 32767), but not
    // for two (16383).
    EXPECT_GT(frequencies[0], 30000);

    // With no counts at all there is no total to scale by, and the result has to stay zero.
    uint32_t nothing[288] = {};
    scale_frequencies(nothing, frequencies);
    for (uint16_t frequency : frequencies)
        EXPECT_EQ(frequency, 0);
}

TEST(FastPngHuffman, SkewedCountsAreLimitedTo12BitsAndStayComplete)
{
    // Fibonacci counts make the optimal code as deep as there are symbols.
    uint32_t counts[288] = {};
    uint32_t a = 1, b = 1;
    for (int symbol = 0; symbol < 40; ++symbol)
    {
        // Symbols 0, 3, ..., 117 get 1, 1, 2, 3, 5 and so on, with unused symbols between them.
        counts[symbol * 3] = a;
        const uint32_t next = a + b < a ? a : a + b;
        a = b;
        b = next > 1000000000u ? 1000000000u : next;
    }
    counts[256] = 1;
    built_header header = build_header(counts);
    const uint8_t* sizes = header.dh.m_huff_code_sizes[0];
    uint8_t longest = 0;
    for (int symbol = 0; symbol < 288; ++symbol)
    {
        longest = std::max(longest, sizes[symbol]);
        EXPECT_EQ(sizes[symbol] != 0, counts[symbol] != 0 || symbol == 256) << symbol;
    }
    EXPECT_EQ(longest, 12);
    // Shortening the deepest codes to 12 bits takes up code space that other symbols must give
    // back; the sum shows that the balance came out exact.
    EXPECT_DOUBLE_EQ(kraft_sum(sizes, 288), 1.0);
    EXPECT_TRUE(zlib_inflates_to_nothing(header.stream));
}

TEST(FastPngHuffman, RandomCountsGiveValidHeaders)
{
    std::mt19937 random(5);
    for (int round = 0; round < 200; ++round)
    {
        uint32_t counts[288] = {};
        const int used = 1 + int(random() % 285);
        // Symbols may be drawn twice, so fewer than used can end up set, and 256 may be missing
        // although the block still needs its code. The random shift spreads the counts from tiny
        // to huge.
        for (int i = 0; i < used; ++i)
            counts[random() % 286] = 1 + (random() >> (random() % 32));
        built_header header = build_header(counts);
        ASSERT_TRUE(zlib_inflates_to_nothing(header.stream)) << "round " << round;
        EXPECT_DOUBLE_EQ(kraft_sum(header.dh.m_huff_code_sizes[0], 288), 1.0);
        EXPECT_DOUBLE_EQ(kraft_sum(header.dh.m_huff_code_sizes[2], 19), 1.0);
        // The header stores each of these sizes in 3 bits.
        for (int symbol = 0; symbol < 19; ++symbol)
            EXPECT_LE(header.dh.m_huff_code_sizes[2][symbol], 7);
    }
}

TEST(FastPngHuffman, CodeLengthsAreRunLengthCoded)
{
    // Sixteen equally frequent literals 0-15 and the end of block: fifteen
    // codes of 4 bits, two of 5 (symbols 0 and 256); then 240 zeros up to
    // symbol 256; HLIT 257. Distances: 0, 0, 1, 1 (HDIST 4).
    uint32_t counts[288] = {};
    for (int symbol = 0; symbol < 16; ++symbol)
        counts[symbol] = 100;
    counts[256] = 1;
    built_header header = build_header(counts);
    ASSERT_EQ(header.dh.m_huff_code_sizes[0][0], 5);
    ASSERT_EQ(header.dh.m_huff_code_sizes[0][1], 4);
    const header_symbols parsed = parse_header(header.stream);
    EXPECT_EQ(parsed.literal_count, 257u);
    EXPECT_EQ(parsed.distance_count, 4u);
    // The entries cover all 257 + 4 = 261 sizes: 1 + 15 + 240 + 1 + 4. The last two 4s are written
    // out because symbol 16 repeats at least three times.
    const std::vector<std::pair<uint32_t, uint32_t>> expected = {
        {5, 0},                             // symbol 0
        {4, 0}, {16, 3}, {16, 3}, {4, 0}, {4, 0},  // symbols 1-15: 4, six repeats, six repeats, two repeats
        {18, 127}, {18, 91},                // 240 zeros: 138 and 102
        {5, 0},                             // symbol 256
        {0, 0}, {0, 0}, {1, 0}, {1, 0},     // distances
    };
    EXPECT_EQ(parsed.symbols, expected);
    EXPECT_TRUE(zlib_inflates_to_nothing(header.stream));
}

TEST(FastPngHuffman, LongRunsOfZerosAndTrailingZerosAreCut)
{
    // Literals 0 and 141 and the end of block: 140 zeros between the first
    // two, cut after symbol 256 (HLIT 257).
    uint32_t counts[288] = {};
    counts[0] = 10;
    counts[141] = 10;
    counts[256] = 1;
    built_header header = build_header(counts);
    const header_symbols parsed = parse_header(header.stream);
    EXPECT_EQ(parsed.literal_count, 257u);
    ASSERT_GE(parsed.symbols.size(), 4u);
    // 127 extra stands for 11 + 127 = 138 zeros. The two left of the 140 are too few for symbol 17
    // and follow as plain zeros.
    EXPECT_EQ(parsed.symbols[1], std::make_pair(18u, 127u));
    EXPECT_EQ(parsed.symbols[2], std::make_pair(0u, 0u));
    EXPECT_EQ(parsed.symbols[3], std::make_pair(0u, 0u));
    EXPECT_TRUE(zlib_inflates_to_nothing(header.stream));
}

TEST(FastPngHuffman, DistanceCodeHasTwoOneBitCodes)
{
    uint32_t counts[288] = {};
    counts[0] = 1;
    counts[256] = 1;
    built_header header = build_header(counts);
    EXPECT_EQ(header.dh.m_huff_code_sizes[1][2], 1);
    EXPECT_EQ(header.dh.m_huff_codes[1][2], 0);
    EXPECT_EQ(header.dh.m_huff_code_sizes[1][3], 1);
    // Sizes are sent up to the last used distance symbol, 3, hence four.
    EXPECT_EQ(parse_header(header.stream).distance_count, 4u);
}

TEST(FastPngHuffman, NoRoomForTheHeaderIsReported)
{
    uint32_t counts[288] = {};
    // All 286 symbols are in use with differing counts, so their sizes cannot fit in 20 bytes.
    for (int symbol = 0; symbol < 286; ++symbol)
        counts[symbol] = 1 + symbol;
    huffman_state dh;
    std::memset(&dh, 0, sizeof(dh));
    scale_frequencies(counts, dh.m_huff_count[0]);
    dh.m_huff_count[1][2] = dh.m_huff_count[1][3] = 1;
    uint8_t small[20];
    bit_writer bits;
    bits.out = small;
    bits.capacity = sizeof(small);
    bits.bit_buf = 0x10178;
    bits.bit_buf_size = 17;
    EXPECT_FALSE(write_dynamic_block_header(dh, bits));
    // A failed write must still keep the position inside the buffer.
    EXPECT_LE(bits.pos, sizeof(small));
}

TEST(FastPngBuiltInCodes, PreamblesDeclareExactlyTheBuiltInCodes)
{
    const struct
    {
        const preamble* start;
        const code_table* code;
        uint32_t channels;
    } cases[] = {{&preamble_rgb, &fixed_code_rgb, 3}, {&preamble_rgba, &fixed_code_rgba, 4}};
    for (const auto& entry : cases)
    {
        SCOPED_TRACE(entry.channels);
        std::vector<uint8_t> stream(entry.start->bytes, entry.start->bytes + entry.start->size);
        uint64_t pending = entry.start->pending_bits;
        uint32_t pending_count = entry.start->pending_bit_count;
        // End of block, zero padding and the Adler-32 of nothing.
        pending |= uint64_t((*entry.code)[256].code) << pending_count;
        pending_count += (*entry.code)[256].size;
        // Sends out the pending bits bytewise, the last byte padded with zeros: 11 bits make two
        // bytes. The count is clamped at 0, as an unsigned subtraction would wrap.
        for (; pending_count > 0; pending_count = pending_count > 8 ? pending_count - 8 : 0, pending >>= 8)
            stream.push_back(static_cast<uint8_t>(pending));
        stream.insert(stream.end(), {0, 0, 0, 1});
        EXPECT_TRUE(zlib_inflates_to_nothing(stream));

        bit_reader bits;
        bits.source = stream.data();
        bits.size = stream.size();
        bits.pos = 2;
        bits.refill();
        // BFINAL 1 in bit 0 and BTYPE 2 above it: 1 + (2 << 1) = 5.
        ASSERT_EQ(bits.take(3), 5u);  // BFINAL, dynamic
        dynamic_header header;
        ASSERT_TRUE(read_dynamic_block_header(bits, entry.channels, header));
        // The header has to end exactly where the preamble does, so that the first symbol code can
        // follow without a gap.
        EXPECT_EQ(bits.consumed_bits(), entry.start->size * 8 + entry.start->pending_bit_count);
        for (int symbol = 0; symbol < 288; ++symbol)
            EXPECT_EQ(header.literal_lengths[symbol], (*entry.code)[symbol].size) << symbol;
        // Three channels use distance symbols 2 and 3, four channels 3 and 4: the first is one
        // pixel back, the second completes the code.
        for (uint32_t symbol = 0; symbol < 32; ++symbol)
            EXPECT_EQ(header.distance_lengths[symbol], symbol == entry.channels - 1 || symbol == entry.channels ? 1 : 0)
                << symbol;
    }
}
}  // namespace
