/*
 * Checks the text a JSON value is written as, and that the parser reads it back unchanged. The
 * arguments of to_json choose the pretty or compact form, the starting depth and a printf-style
 * format that applies to reals only. Expected texts are spelled out in full, or come from snprintf
 * where numbers are compared.
 */
#include "toolkit/core/json.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "toolkit/core/exception.h"

namespace
{
using zev::json::value;
using zev::json::value_type;

TEST(JsonWrite, PrettyGolden)
{
    value b(value_type::array);
    b.elements = {value(1.5), value("end")};
    const value document = value::make_object("a", 1, "b", b, "c", value::make_object("d", true), "e", value(value_type::object));
    // In the pretty form an array stays on one line, while an object starts on a new line below
    // its key, leaving a space after the colon. The integer 1 ignores "%f"; the real 1.5 becomes
    // 1.500000.
    EXPECT_EQ(document.to_json(true, 0, "%f"),
              "{\n"
              "    \"a\": 1,\n"
              "    \"b\": [1.500000, \"end\"],\n"
              "    \"c\": \n"
              "    {\n"
              "        \"d\": true\n"
              "    },\n"
              "    \"e\": \n"
              "    {\n"
              "    }\n"
              "}");
    EXPECT_EQ(document.to_json(false, 0, "%f"), "{\"a\":1,\"b\":[1.500000,\"end\"],\"c\":{\"d\":true},\"e\":{}}");
}

TEST(JsonWrite, ScalarsAndEmptyContainers)
{
    struct row
    {
        value v;
        std::string expected;
    };
    // The smallest int is spelled as a subtraction because 2147483648 does not fit an int, so its
    // negation would have a wider type.
    const row rows[] = {
        {value(), "null"},
        {value(true), "true"},
        {value(false), "false"},
        {value(0), "0"},
        {value(-2147483647 - 1), "-2147483648"},
        {value(2147483647), "2147483647"},
        {value(0.5), "0.500000"},
        {value(-0.0), "-0.000000"},
        {value(std::numeric_limits<double>::quiet_NaN()), "null"},   // JSON has no NaN or infinity
        {value(-std::numeric_limits<double>::infinity()), "null"},
        {value(value_type::array), "[]"},
        {value(value_type::object), "{\n}"},
        {value("x"), "\"x\""},
    };
    for (const row& r : rows)
        EXPECT_EQ(r.v.to_json(true, 0, "%f"), r.expected);

    value nested = value::make_object("inner", value(value_type::object));
    // Depth 2 puts a line break first and indents the braces by 8 spaces, the member by 12. At
    // depth 0 there is no leading break.
    EXPECT_EQ(nested.to_json(true, 2, "%f"), "\n        {\n            \"inner\": \n            {\n            }\n        }");
}

// The number format is applied without the C library, so it is checked
// against the C library itself, which the tests run under the "C" locale.
TEST(JsonWrite, NumberFormatsMatchPrintf)
{
    const char* formats[] = {"%f", "%.2f", "%.0f", "%e", "%.3e", "%E", "%g", "%.10g", "%G", "%8.3f",
                             "%-8.1f|", "%+.1f", "% .1f", "%08.2f", "%lf", "x=%f%%", "%12.4e"};
    // Halves such as 2.5 show the rounding under "%.0f", where ties go to the even digit (2), and
    // -0.0 must keep its sign.
    const double numbers[] = {0.0, -0.0, 0.5, 1.5, 2.5, -1.5, 1e-7, 123456789.125, 1e22, 1e300, -5e-324, 0.1};
    for (const char* format : formats)
        for (double number : numbers)
        {
            // The longest result is 1e300 under "%f": 301 digits, the point and six decimals, 308
            // characters before any text around it.
            char expected[1024];
            std::snprintf(expected, sizeof expected, format, number);
            EXPECT_EQ(value(number).to_json(false, 0, format), expected) << format << " " << number;
        }
}

TEST(JsonWrite, UnsupportedNumberFormatsAreRefused)
{
    // A format needs exactly one conversion for a double. Refused here are other types, none or
    // two conversions, the # flag, long double, and a * width, which would read an argument nobody
    // passes.
    for (const char* format : {"%d", "%s", "plain", "%f %f", "%#f", "%Lf", "%*f", ""})
        EXPECT_THROW(value(1.0).to_json(false, 0, format), zev::exception) << format;
}

TEST(JsonWrite, EscapesRoundTrip)
{
    const std::string text = "back\\slash 'single' \"double\" line\nfeed\rret\vvt\bbs\fff\ttab end\\";
    const value written(text);
    // The single quote is escaped like the double one, while the tab is written as it is.
    EXPECT_EQ(written.to_json(true, 0, "%f"),
              "\"back\\\\slash \\'single\\' \\\"double\\\" line\\nfeed\\rret\\vvt\\bbs\\fff\ttab end\\\\\"");
    EXPECT_EQ(value::parse(written.to_json(true, 0, "%f")).string_value, text);

    // Two characters that only look like an escape stay two characters.
    EXPECT_EQ(value::parse(value("a\\nb").to_json(true, 0, "%f")).string_value, "a\\nb");

    // Built byte by byte because it starts with a zero byte, at which a C string would end.
    std::string every_byte;
    for (int c = 0; c < 256; ++c)
        every_byte.push_back(static_cast<char>(c));
    value array(value_type::array);
    // The second string ends in a backslash, so its closing quote follows an escaped backslash and
    // must not be read as an escaped quote.
    array.elements = {value(every_byte), value(every_byte + "\\")};
    const value read = value::parse(array.to_json(true, 0, "%f"));
    ASSERT_EQ(read.elements.size(), 2u);
    EXPECT_EQ(read.elements[0].string_value, every_byte);
    EXPECT_EQ(read.elements[1].string_value, every_byte + "\\");
}

TEST(JsonWrite, KeysAreWrittenAsTheyStand)
{
    const value object = value::make_object(std::string("a\\b"), 1, "c d", "e");
    const std::string text = object.to_json(true, 0, "%f");
    // Unlike string values, keys get no escaping: the single backslash is written once, and the
    // parser takes it back literally.
    EXPECT_EQ(text, "{\n    \"a\\b\": 1,\n    \"c d\": \"e\"\n}");
    const value read = value::parse(text);
    ASSERT_EQ(read.members.size(), 2u);
    EXPECT_EQ(read.members[0].first, "a\\b");
    EXPECT_EQ(read.members[1].first, "c d");
}

TEST(JsonWrite, HugeRealsKeepEveryDigit)
{
    const std::string text = value(1e300).to_json(false, 0, "%f");
    char expected[512];
    std::snprintf(expected, sizeof expected, "%f", 1e300);
    EXPECT_EQ(text, expected);
    EXPECT_EQ(value::parse(text).real_value, 1e300);
}
}  // namespace
