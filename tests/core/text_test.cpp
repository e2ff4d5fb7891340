/*
 * Pins down the text helpers mostly through tables of input and expected output: number parsing,
 * cutting, splitting, hex and bounded formatting. The parsers take a fallback as second argument,
 * and the tests choose one that differs from the parsed results, so that a returned fallback is
 * recognisable. Two further tests cover streaming a QString as UTF-8 and the ownership rules of
 * the array type that the callback form of split hands out.
 */
#include "toolkit/core/text.h"
#include "toolkit/core/qt_stream.h"

#include <clocale>
#include <cmath>
#include <sstream>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

namespace
{
// One table row: the text to parse and the number it must give.
struct double_case
{
    const char* text;
    double expected;
};

TEST(ToDouble, ReadsEitherSeparatorAndGrouping)
{
    // When both separators occur, the last one is the decimal point, so "1.234.567,89" is
    // 1234567.89. A separator that repeats is grouping ("1.000.000" is a million), while a single
    // one is decimal ("1,000" is 1). A minus after digits still negates the whole number, so
    // "12-3" gives -123. Text without digits returns the fallback 7.
    const double_case cases[] = {
        {"1,5", 1.5},          {"1.5", 1.5},           {"1.234.567,89", 1234567.89}, {"1,234,567.89", 1234567.89},
        {"1.000.000", 1e6},    {"1,000", 1.0},         {"-2.5E3", -2500.0},          {"2.5E-3", 0.0025},
        {"abc", 7.0},          {"", 7.0},              {"1e0", 1.0},                 {"12-3", -123.0},
        {"12345678901.5", 12345678901.5}, {" 42 ", 42.0}, {"-0.25", -0.25},
        // Exponents beyond the int range.
        {"1e99999999999", HUGE_VAL},      {"-1e99999999999", -HUGE_VAL}, {"1e-99999999999", 0.0},
    };
    for (const auto& entry : cases)
        EXPECT_DOUBLE_EQ(zev::to_double(entry.text, 7.0), entry.expected) << entry.text;
}

TEST(ToDouble, HugeAndZeroValuesNeverGiveNan)
{
    // Scaling by a separate power of ten would break these rows: 10^999 overflows to infinity, and
    // zero times infinity is NaN. In "0.001e310" the power alone is too large for a double, yet
    // the value 1e307 fits.
    const double_case cases[] = {
        {"0e999", 0.0},
        {"0.000e400", 0.0},
        {"1e999", HUGE_VAL},
        {"-1e999", -HUGE_VAL},
        {"0.001e310", 1e307},
        {"1e-400", 0.0},
    };
    for (const auto& entry : cases)
    {
        const double value = zev::to_double(entry.text, 7.0);
        EXPECT_FALSE(std::isnan(value)) << entry.text;
        EXPECT_DOUBLE_EQ(value, entry.expected) << entry.text;
    }
    // A 1 followed by 400 zeros is larger than any double; its zeros must not
    // turn it into NaN on the way.
    EXPECT_EQ(zev::to_double("1" + std::string(400, '0'), 7.0), HUGE_VAL);
    // The value is 1e-401, below the smallest double, so it becomes zero and not the fallback.
    EXPECT_EQ(zev::to_double("0." + std::string(400, '0') + "1", 7.0), 0.0);
}

TEST(ToDouble, AnExponentGivesTheNearestDouble)
{
    // Exactly, not within a few units in the last place: lookup-table files
    // write their numbers this way.
    const double_case cases[] = {
        {"123e-3", 0.123},          {"1e-7", 1e-7},   {"123456e-9", 0.000123456}, {"2.5E-3", 0.0025},
        {"-2.5E3", -2500.0},        {"1.23e10", 1.23e10}, {"9e-1", 0.9},
    };
    for (const auto& entry : cases)
        EXPECT_EQ(zev::to_double(entry.text, 7.0), entry.expected) << entry.text;
}

TEST(ToDouble, LongFractionKeepsEveryDigitExactly)
{
    // The fourteen digits exceed the range of a 32-bit integer, so collecting them in one would
    // lose some. The comparison is exact.
    EXPECT_EQ(zev::to_double("0.12345678901234", 0.0), 0.12345678901234);
}

TEST(NumberConversions, IgnoreTheProcessLocale)
{
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // The text is copied because a later setlocale call may overwrite the string the pointer
    // refers to.
    const std::string saved = previous ? previous : "C";
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8"))
        GTEST_SKIP() << "no German locale here";
    // German uses a comma as decimal point. A conversion that followed the locale would stop at
    // the dot and give 1, and printf would write "1,50".
    EXPECT_DOUBLE_EQ(zev::to_double("1.5", 0.0), 1.5);
    EXPECT_EQ(zev::to_int("1234", 0), 1234);
    EXPECT_EQ(zev::printf_to_string(100, "%.2f %g", 1.5, 0.25), "1.50 0.25");
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST(ToInt, TableOfTexts)
{
    // Leading text is skipped, and reading stops at the first character after the digits. Text
    // without digits or sign gives the fallback, but a lone sign counts as a broken number and
    // throws, as does a value outside the int range.
    EXPECT_EQ(zev::to_int("12abc34", 5), 12);
    EXPECT_EQ(zev::to_int("x-5", 5), -5);
    EXPECT_EQ(zev::to_int("abc", 5), 5);
    EXPECT_EQ(zev::to_int("", 5), 5);
    EXPECT_EQ(zev::to_int("  +17", 5), 17);
    EXPECT_EQ(zev::to_int("-2147483648", 5), -2147483648);
    EXPECT_THROW(zev::to_int("-", 5), std::invalid_argument);
    EXPECT_THROW(zev::to_int("99999999999", 5), std::out_of_range);
}

TEST(Substr, CutsAndRefusesPositionsPastTheEnd)
{
    EXPECT_EQ(zev::substr("abcdef", 2, 3), "cde");
    EXPECT_EQ(zev::substr("abcdef", 4, 100), "ef");
    // A position equal to the length is still valid and gives an empty string; one further throws.
    EXPECT_EQ(zev::substr("abc", 3, 1), "");
    EXPECT_THROW(zev::substr("abc", 4, 1), std::out_of_range);
}

TEST(Split, VectorFormTable)
{
    using parts = std::vector<std::string>;
    EXPECT_EQ(zev::split("a b  c", ' '), (parts{"a", "b", "", "c"}));
    EXPECT_EQ(zev::split("", ' '), (parts{""}));
    // The third argument limits the number of cuts, so after one cut the rest keeps its
    // separators.
    EXPECT_EQ(zev::split("k:v:w", ':', 1), (parts{"k", "v:w"}));
    EXPECT_EQ(zev::split("a;", ';'), (parts{"a", ""}));
    EXPECT_EQ(zev::split(";", ';'), (parts{"", ""}));
    EXPECT_EQ(zev::split("abc", ';'), (parts{"abc"}));
}

TEST(Split, CallbackFormPointsIntoTheText)
{
    const std::string text = "color:red;width:3";
    std::vector<std::string> seen;
    zev::split(
        text, ';',
        [&](zev::array<char>& part)
        {
            EXPECT_FALSE(part.owning());
            // Each part is a view into the caller's text, so it is valid only as long as that text
            // is. The bounds show that nothing was copied.
            EXPECT_GE(part.data(), text.data());
            EXPECT_LE(part.data() + part.size(), text.data() + text.size());
            seen.emplace_back(part.data(), part.size());
        });
    EXPECT_EQ(seen, (std::vector<std::string>{"color:red", "width:3"}));

    int calls = 0;
    zev::split("", ';', [&](zev::array<char>&) { ++calls; });
    // Unlike the vector form, which returns one empty part for empty text, the callback form makes
    // no call.
    EXPECT_EQ(calls, 0);
    EXPECT_THROW(zev::split("a", ';', std::function<void(zev::array<char>&)>()), std::bad_function_call);
}

TEST(Hex, RoundTripsAndFoldsCase)
{
    EXPECT_EQ(zev::to_hex("end"), "656E64");
    EXPECT_EQ(zev::from_hex("656e64"), "end");
    // A last digit without a partner is dropped: 65 and 6E give "en", and the final 6 is ignored.
    EXPECT_EQ(zev::from_hex("656E6"), "en");
    std::string all;
    for (int i = 0; i < 256; ++i)
        all += static_cast<char>(i);
    EXPECT_EQ(zev::from_hex(zev::to_hex(all)), all);
    // The length is given explicitly because the string would otherwise end at its leading zero
    // byte.
    EXPECT_EQ(zev::to_hex(std::string("\x00\xff", 2)), "00FF");
}

TEST(PrintfToString, NeverExceedsTheBound)
{
    EXPECT_EQ(zev::printf_to_string(100, "%d-%s", 42, "x"), "42-x");
    // The bound counts characters of the result, without a terminator: 3 leaves "123" of "123456".
    EXPECT_EQ(zev::printf_to_string(3, "%d", 123456), "123");
    EXPECT_EQ(zev::printf_to_string(0, "%d", 1), "");
}

TEST(QtStream, WritesUtf8WithoutTerminator)
{
    std::ostringstream stream;
    stream << QString::fromUtf8("Gr\xc3\xbc\xc3\x9f") << "|";
    // The bar directly after the text would reveal a zero byte written along with it, because the
    // stream's string would then be longer.
    EXPECT_EQ(stream.str(), "Gr\xc3\xbc\xc3\x9f|");
}

TEST(Array, OwningArrayReleasesWithArrayDelete)
{
    // Run under AddressSanitizer, a scalar delete here reports a mismatch.
    zev::array<char> owned(16);
    EXPECT_TRUE(owned.owning());
    EXPECT_EQ(owned.size(), 16);
    zev::array<char> moved(std::move(owned));
    // The moved-from array must give up its pointer, or both destructors would release the same
    // block.
    EXPECT_EQ(owned.data(), nullptr);
    EXPECT_EQ(moved.size(), 16);
}
}  // namespace
