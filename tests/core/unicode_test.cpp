/*
 * Checks conversion between code points and their UTF-16 and UTF-8 forms, in both directions. The
 * decoders take a pointer by reference and the number of units left, and advance the pointer past
 * what they consumed; input they cannot decode gives 0 and leaves the pointer in place, except
 * that a high surrogate followed by a wrong unit throws. The encoders return a small object with
 * the units and their count. Tables cover the edges of each length, and the last test chains
 * encoder and decoder.
 */
#include "toolkit/core/unicode.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace
{
struct utf16_case
{
    std::u16string text;
    // What the decoder is told is left, which can be less than the text holds, to show that it
    // does not read past this limit.
    size_t remaining;
    uint32_t code_point;
    size_t moved;
};

TEST(Utf16ToUnicode, Table)
{
    // For the pair D83D DE00 the low ten bits of each unit are 0x3D and 0x200: 0x10000 + 0x3D *
    // 0x400 + 0x200 = 0x1F600. A lone low surrogate is passed through as its own value, while a
    // high one without a second unit gives 0 and no movement.
    const std::vector<utf16_case> cases = {
        {u"A", 1, 0x41, 1},
        {u"\u00E9x", 2, 0xE9, 1},
        {std::u16string{char16_t(0xD83D), char16_t(0xDE00)}, 2, 0x1F600, 2},  // U+1F600
        {std::u16string{char16_t(0xDBFF), char16_t(0xDFFF)}, 2, 0x10FFFF, 2},
        {std::u16string{char16_t(0xD800), char16_t(0xDC00)}, 2, 0x10000, 2},
        {std::u16string{char16_t(0xDC00), char16_t(0x41)}, 2, 0xDC00, 1},  // lone low surrogate
        {std::u16string{char16_t(0xFFFF)}, 1, 0xFFFF, 1},
        {std::u16string{char16_t(0xD83D)}, 1, 0, 0},  // high surrogate as the last unit
        {std::u16string{char16_t(0xD83D), char16_t(0xDE00)}, 1, 0, 0},  // only one unit left
        {u"A", 0, 0, 0},  // nothing left
    };
    for (const auto& c : cases)
    {
        const char16_t* ptr = c.text.data();
        EXPECT_EQ(zev::utf16_to_unicode_character(ptr, c.remaining), c.code_point) << std::hex << c.code_point;
        EXPECT_EQ(static_cast<size_t>(ptr - c.text.data()), c.moved) << std::hex << c.code_point;
    }
}

TEST(Utf16ToUnicode, AHighSurrogateBeforeAnotherUnitFailsTheAssertion)
{
    const std::u16string text{char16_t(0xD83D), char16_t(0x41)};
    const char16_t* ptr = text.data();
    try
    {
        zev::utf16_to_unicode_character(ptr, 2);
        ADD_FAILURE() << "no exception";
    }
    catch (const std::string& assertion)
    {
        // rfind with position 0 tests only the start of the text, so the location that follows can
        // change freely.
        EXPECT_EQ(assertion.rfind("assert \"0xDC00<=ptr[1]&&ptr[1]<=0xDFFF\" failed at ", 0), 0u) << assertion;
        EXPECT_NE(assertion.find("utf16_to_unicode_character"), std::string::npos) << assertion;
    }
    // The check fails before the pointer is advanced, so the caller still points at the bad pair.
    EXPECT_EQ(ptr, text.data());
}

TEST(Utf16ToUnicode, DecodesAWholeText)
{
    const std::u16string text = u"a\u20AC\U0001F600z";
    const char16_t* ptr = text.data();
    const char16_t* end = ptr + text.size();
    std::vector<uint32_t> code_points;
    // The loop ends because each call on this well-formed text moves the pointer. The five units
    // give four code points, as one of them takes a surrogate pair.
    while (ptr < end)
        code_points.push_back(zev::utf16_to_unicode_character(ptr, static_cast<size_t>(end - ptr)));
    EXPECT_EQ(code_points, (std::vector<uint32_t>{0x61, 0x20AC, 0x1F600, 0x7A}));
}

TEST(UnicodeToUtf16, Table)
{
    struct row
    {
        uint32_t code_point;
        int size;
        char16_t first, second;
    };
    // For 0x10FFFF, subtracting 0x10000 leaves 0xFFFFF, whose upper and lower ten bits are both
    // 0x3FF, giving DBFF and DFFF. Surrogates and values above 0x10FFFF have no encoding and give
    // size 0.
    for (const row& r : std::vector<row>{
             {0x41, 1, 0x41, 0},
             {0xD7FF, 1, 0xD7FF, 0},
             {0xD800, 0, 0, 0},  // surrogates: no unit
             {0xDFFF, 0, 0, 0},
             {0xE000, 1, 0xE000, 0},
             {0xFFFF, 1, 0xFFFF, 0},
             {0x10000, 2, 0xD800, 0xDC00},
             {0x1F600, 2, 0xD83D, 0xDE00},
             {0x10FFFF, 2, 0xDBFF, 0xDFFF},
             {0x110000, 0, 0, 0},
         })
    {
        const zev::encoded_character encoded = zev::unicode_to_utf16(r.code_point);
        EXPECT_TRUE(encoded.is_utf16);
        EXPECT_EQ(encoded.size(), r.size) << std::hex << r.code_point;
        // Units beyond the size are expected to read as 0, so both can be compared whatever the
        // size.
        EXPECT_EQ(encoded.utf16_unit(0), r.first) << std::hex << r.code_point;
        EXPECT_EQ(encoded.utf16_unit(1), r.second) << std::hex << r.code_point;
        EXPECT_EQ(encoded.terminator, 0);
    }
}

TEST(UnicodeToUtf8, Table)
{
    struct row
    {
        uint32_t code_point;
        std::string bytes;
    };
    // The rows sit on both sides of each change of length: 0x7F and 0x80, 0x7FF and 0x800, 0xFFFF
    // and 0x10000. For 0x20AC the bits split into 2, 0x02 and 0x2C, giving E2 82 AC.
    for (const row& r : std::vector<row>{
             {0x41, "A"},
             {0x7F, "\x7F"},
             {0x80, "\xC2\x80"},
             {0xE9, "\xC3\xA9"},
             {0x7FF, "\xDF\xBF"},
             {0x800, "\xE0\xA0\x80"},
             {0x20AC, "\xE2\x82\xAC"},
             {0xFFFF, "\xEF\xBF\xBF"},
             {0x10000, "\xF0\x90\x80\x80"},
             {0x1F600, "\xF0\x9F\x98\x80"},
             {0x10FFFF, "\xF4\x8F\xBF\xBF"},
             {0x110000, ""},
         })
    {
        const zev::encoded_character encoded = zev::unicode_to_utf8(r.code_point);
        EXPECT_FALSE(encoded.is_utf16);
        EXPECT_EQ(encoded.utf8(), r.bytes) << std::hex << r.code_point;
        // The bytes read as a terminated text.
        EXPECT_STREQ(reinterpret_cast<const char*>(encoded.units), r.bytes.c_str());
    }
}

TEST(Utf8ToUnicode, Table)
{
    struct row
    {
        std::string bytes;
        size_t remaining;
        uint32_t code_point;
        size_t moved;
    };
    // The lead byte announces the length, so E2 82 with 2 bytes left is refused, as is a complete
    // four-byte sequence when only 3 bytes may be read.
    for (const row& r : std::vector<row>{
             {"A", 1, 0x41, 1},
             {"\xC3\xA9", 2, 0xE9, 2},
             {"\xE2\x82\xAC", 3, 0x20AC, 3},
             {"\xF0\x9F\x98\x80", 4, 0x1F600, 4},
             {"\x80", 1, 0, 0},              // continuation byte as lead
             {"\xBF\x80", 2, 0, 0},
             {"\xF8\x80\x80\x80\x80", 5, 0, 0},  // 0xF8 and up
             {"\xFF", 1, 0, 0},
             {"\xE2\x82", 2, 0, 0},          // fewer bytes than announced
             {"\xF0\x9F\x98\x80", 3, 0, 0},
             {"A", 0, 0, 0},
         })
    {
        // Read as unsigned, because a lead byte such as 0xE2 would be negative where char is
        // signed.
        const auto* ptr = reinterpret_cast<const unsigned char*>(r.bytes.data());
        const auto* start = ptr;
        EXPECT_EQ(zev::utf8_to_unicode_character(ptr, r.remaining), r.code_point) << r.bytes;
        EXPECT_EQ(static_cast<size_t>(ptr - start), r.moved) << r.bytes;
    }
}

TEST(Unicode, RoundTripsThroughBothEncodings)
{
    // The values cover all UTF-8 lengths from one to four bytes, and in UTF-16 both single units
    // and pairs.
    for (uint32_t code_point : {0x1u, 0x24u, 0xA2u, 0x939u, 0x20ACu, 0xD55Cu, 0xFFFDu, 0x10348u, 0x10FFFFu})
    {
        const std::string utf8 = zev::unicode_to_utf8(code_point).utf8();
        const auto* p8 = reinterpret_cast<const unsigned char*>(utf8.data());
        EXPECT_EQ(zev::utf8_to_unicode_character(p8, utf8.size()), code_point);

        const zev::encoded_character utf16 = zev::unicode_to_utf16(code_point);
        const char16_t units[2] = {utf16.utf16_unit(0), utf16.utf16_unit(1)};
        const char16_t* p16 = units;
        // The encoded size is passed as the limit, so the unused second unit of a single-unit
        // character is not offered to the decoder.
        EXPECT_EQ(zev::utf16_to_unicode_character(p16, static_cast<size_t>(utf16.size())), code_point);
    }
}
}  // namespace
