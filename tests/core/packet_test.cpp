/*
 * Checks the byte format of a packet, which holds one vector of values per type, and its two text
 * forms. Each item is a tag byte and its data; a short run of numbers may share one array item
 * with a count byte. Expected bytes are written out as spaced hexadecimal, so a change of layout
 * shows even if writer and reader change together. Other tests send values through serialize and
 * back, or feed hand-made and truncated bytes to the reader.
 */
#include "toolkit/core/packet.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "toolkit/core/text.h"

namespace
{
// The spaces only group the items for the reader and are dropped before decoding.
std::string bytes_of(const std::string& spaced_hex)
{
    std::string compact;
    for (char c : spaced_hex)
        if (c != ' ')
            compact.push_back(c);
    return zev::from_hex(compact);
}

// The kind of packet the brush side file carries: the identifying 66 first,
// flags, values, and strings ending in "end".
zev::packet brush_like_packet()
{
    zev::packet p("");
    p.int8s = {66};
    p.uint8s = {1, 0};
    p.int32s = {-2, 300};
    p.floats = {1.5f};
    p.strings = {"ab", "end"};
    return p;
}

// The array tag is the single value's tag plus 0x10: two uint8 values become 12 02 01 00, or 02 01
// 02 00 when written value by value. Strings keep one item each in both modes, with a four-byte
// length before the text.
TEST(PacketBytes, GoldenLayoutOfBothModes)
{
    const zev::packet p = brush_like_packet();
    EXPECT_EQ(zev::to_hex(p.serialize(false)), zev::to_hex(bytes_of("01 42  12 02 01 00  15 02 FE FF FF FF 2C 01 00 00  09 00 00 C0 3F"
                                                                     "  0C 02 00 00 00 61 62  0C 03 00 00 00 65 6E 64")));
    EXPECT_EQ(zev::to_hex(p.serialize(true)),
              zev::to_hex(bytes_of("01 42  02 01 02 00  05 FE FF FF FF 05 2C 01 00 00  09 00 00 C0 3F"
                                   "  0C 02 00 00 00 61 62  0C 03 00 00 00 65 6E 64")));

    // What the readers of the side file look for.
    const std::string side_file_text = zev::to_hex(p.serialize(false));
    EXPECT_EQ(side_file_text.substr(0, 4), "0142");
    EXPECT_EQ(side_file_text.substr(side_file_text.size() - 6), "656E64");
}

// The lowest byte comes first, so 0x1234 is written as 34 12 and the sign byte of -2.0, C0, comes
// last.
TEST(PacketBytes, EveryWidthIsLittleEndian)
{
    zev::packet p("");
    p.int16s = {-2};
    p.uint16s = {0x1234};
    p.uint32s = {0x89ABCDEF};
    p.int64s = {-3};
    p.uint64s = {0x0102030405060708};
    p.doubles = {-2.0};
    EXPECT_EQ(zev::to_hex(p.serialize(false)), zev::to_hex(bytes_of("03 FE FF  04 34 12  06 EF CD AB 89  07 FD FF FF FF FF FF FF FF"
                                                                     "  08 08 07 06 05 04 03 02 01  0A 00 00 00 00 00 00 00 C0")));
}

// The count is a single byte, so 256 values go out one by one, at three bytes each. Two int16
// values take six bytes either way, so for them only the first tag, 19 or 3, tells the forms
// apart.
TEST(PacketBytes, ArrayItemOnlyFromTwoTo255Values)
{
    struct row
    {
        size_t count;
        bool per_value;
        size_t expected_bytes;
        int first_tag;
    };
    const row rows[] = {
        {0, false, 0, 0},          {1, false, 3, 3},        {2, false, 2 + 2 * 2, 19}, {255, false, 2 + 255 * 2, 19},
        {256, false, 256 * 3, 3},  {2, true, 2 * 3, 3},     {255, true, 255 * 3, 3},
    };
    for (const row& r : rows)
    {
        zev::packet p("");
        // Multiplying by 257 puts i into both bytes, so the values all differ, and the last of 256
        // wraps to -1.
        for (size_t i = 0; i < r.count; ++i)
            p.int16s.push_back(static_cast<int16_t>(i * 257));
        const std::string bytes = p.serialize(r.per_value);
        EXPECT_EQ(bytes.size(), r.expected_bytes) << r.count << " values, per value " << r.per_value;
        // An empty vector writes nothing at all, so there is no first tag to look at.
        if (!bytes.empty())
        {
            EXPECT_EQ(static_cast<uint8_t>(bytes[0]), r.first_tag) << r.count;
        }
        EXPECT_EQ(zev::packet(bytes).int16s, p.int16s) << r.count;
    }
}

TEST(PacketBytes, RoundTripKeepsEveryValueAndByte)
{
    zev::packet p("");
    p.int8s = {-128, 127};
    p.uint8s = {255};
    p.int16s = {-32768, 32767, 0};
    p.uint16s = {65535};
    p.int32s = {std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()};
    p.uint32s = {0xFFFFFFFF, 1};
    p.int64s = {std::numeric_limits<int64_t>::min(), std::numeric_limits<int64_t>::max()};
    p.uint64s = {std::numeric_limits<uint64_t>::max()};
    p.floats = {-0.0f, std::numeric_limits<float>::denorm_min(), std::numeric_limits<float>::infinity(),
                std::numeric_limits<float>::quiet_NaN()};
    p.doubles = {1e-300, -1e300};
    // With these there are 302 doubles, too many for an array item, so they are written singly in
    // both modes.
    for (int i = 0; i < 300; ++i)
        p.doubles.push_back(i / 7.0);
    // The explicit length keeps the zero byte and what follows it inside the string.
    p.strings = {std::string("nul\0inside", 10), "", std::string(1000, 'x'), "end"};

    for (bool per_value : {false, true})
    {
        const std::string bytes = p.serialize(per_value);
        zev::packet read("");
        EXPECT_TRUE(read.deserialize(bytes));
        // Equal bytes also cover the vectors not compared below. The floats need this, because NaN
        // never equals itself and -0.0 equals 0.0.
        EXPECT_EQ(read.serialize(per_value), bytes);
        EXPECT_EQ(read.int8s, p.int8s);
        EXPECT_EQ(read.uint64s, p.uint64s);
        EXPECT_EQ(read.doubles, p.doubles);
        EXPECT_EQ(read.strings, p.strings);
        EXPECT_EQ(read.size(), p.size());
        EXPECT_TRUE(std::isnan(read.floats[3]));
        EXPECT_TRUE(std::signbit(read.floats[0]));
    }
    EXPECT_EQ(p.size(), 2 + 1 + 3 + 1 + 2 + 2 + 2 + 1 + 4 + 302 + 4);
}

// Scalar items add to a vector, while an array item replaces it, even with nothing. Bytes that are
// no tag are passed over one at a time. Strings may also come with an eight-byte length, under the
// tags 0B and 1B.
TEST(PacketRead, TableOfItems)
{
    struct row
    {
        const char* bytes;
        std::vector<int8_t> int8s;
        std::vector<std::string> strings;
    };
    const row rows[] = {
        {"", {}, {}},
        {"11 03 01 02 03", {1, 2, 3}, {}},
        {"01 05 11 01 07", {7}, {}},       // an array item replaces what came before
        {"11 01 07 01 05", {7, 5}, {}},    // a scalar item appends
        {"01 05 11 00", {}, {}},           // an empty array item empties the vector
        {"0D 01 2A", {42}, {}},            // bytes that are no tag are skipped
        {"00 0F 10 1C FF 01 2A", {42}, {}},
        {"0C 00 00 00 00", {}, {""}},
        {"0B 02 00 00 00 00 00 00 00 68 69  1B 01 00 00 00 00 00 00 00 21", {}, {"hi", "!"}},
    };
    for (const row& r : rows)
    {
        zev::packet p("");
        EXPECT_TRUE(p.deserialize(bytes_of(r.bytes))) << r.bytes;
        EXPECT_EQ(p.int8s, r.int8s) << r.bytes;
        EXPECT_EQ(p.strings, r.strings) << r.bytes;
        EXPECT_EQ(p.size(), static_cast<int>(r.int8s.size() + r.strings.size())) << r.bytes;
    }
}

// Every row begins with the whole item 01 2A, the value 42, which must survive the broken item
// behind it.
TEST(PacketRead, StopsAtTheFirstTruncatedItemKeepingWhatCameBefore)
{
    const char* damaged[] = {
        "01 2A 01",                              // value missing
        "01 2A 03 01",                           // half a 16-bit value
        "01 2A 0A 00 00 00",                     // part of a double
        "01 2A 11",                              // array without its count
        "01 2A 13 03 01 00 02 00",               // three 16-bit values announced, two there
        "01 2A 0C 03 00 00",                     // incomplete length
        "01 2A 0C 05 00 00 00 61",               // string shorter than its length
        "01 2A 0C FF FF FF FF 61",
        "01 2A 0B FF FF FF FF FF FF FF FF 61",   // a 64-bit length that would wrap the position
        "01 2A 1B F7 FF FF FF 00 00 00 00 61",   // 9 + length is exactly 4 GiB: a 32-bit position would not move
    };
    for (const char* bytes : damaged)
    {
        zev::packet p("");
        // An old value left in the packet shows that reading clears it first, even when the read
        // then fails.
        p.strings = {"stale"};
        EXPECT_FALSE(p.deserialize(bytes_of(bytes))) << bytes;
        EXPECT_EQ(p.int8s, std::vector<int8_t>{42}) << bytes;
        EXPECT_TRUE(p.strings.empty()) << bytes;
        // The constructor has no result to report the failure with, but it keeps the same whole
        // items.
        EXPECT_EQ(zev::packet(bytes_of(bytes)).int8s, std::vector<int8_t>{42}) << bytes;
    }
}

// Each byte is followed by a space, the last one too, and short runs use the array form as in
// serialize(false).
TEST(PacketText, SpacedHexadecimal)
{
    zev::packet p("");
    EXPECT_EQ(p.to_hex(), "");
    p.int8s = {66};
    EXPECT_EQ(p.to_hex(), "01 42 ");
    p.uint8s = {0xAB, 0x0C};
    EXPECT_EQ(p.to_hex(), "01 42 12 02 AB 0C ");
}

// Every type gets a line, even without values. Each value brings its own leading space, so a
// filled line has two after the colon and an empty one has one.
TEST(PacketText, DumpGolden)
{
    zev::packet p("");
    p.int8s = {66};
    p.uint8s = {1, 0};
    p.strings = {"end"};
    EXPECT_EQ(p.dump(false, true),
              "packet data:\n"
              "8-Bit ints (1):  66\n"
              "8-Bit unsigned ints (2):  1 0\n"
              "16-Bit ints (0): \n"
              "16-Bit unsigned ints (0): \n"
              "32-Bit ints (0): \n"
              "32-Bit unsigned ints (0): \n"
              "64-Bit ints (0): \n"
              "64-Bit unsigned ints (0): \n"
              "floats (0): \n"
              "doubles (0): \n"
              "strings (1):  \"end\"");

    zev::packet numbers("");
    numbers.int8s = {-5};
    numbers.floats = {1.5f, 0.1f};
    // Numbers show at most six significant digits, so 1234567 becomes 1.23457e+06; the text can't
    // be used to restore the value.
    numbers.doubles = {1234567.0, 1e-7, 100.0};
    // One string on each side of the limit: 100 bytes are still printed, while 101 are replaced by
    // a note of their size.
    numbers.strings = {std::string(101, 'x'), std::string(100, 'y')};
    const std::string dump = numbers.dump(true, false);
    EXPECT_EQ(dump.substr(0, dump.find('\n')), "packet data: " + numbers.to_hex());
    EXPECT_NE(dump.find("\n8-Bit ints (1):  -5\n"), std::string::npos);
    EXPECT_NE(dump.find("\nfloats (2):  1.5 0.1\n"), std::string::npos);
    EXPECT_NE(dump.find("\ndoubles (3):  1.23457e+06 1e-07 100\n"), std::string::npos);
    EXPECT_NE(dump.find("\nstrings (2):  [string with 101 bytes skipped] \"" + std::string(100, 'y') + "\""), std::string::npos);
    EXPECT_NE(dump.back(), '\n');
}
}  // namespace
