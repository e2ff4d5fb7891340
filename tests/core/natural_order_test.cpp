/*
 * Checks the comparison that sorts names with numbers in them the way people count. Small tables
 * name two texts and whether the first sorts before the second, and a last test passes the
 * comparison to std::sort. Equivalent texts show as false in both directions.
 */
#include "toolkit/core/natural_order.h"

#include <algorithm>
#include <initializer_list>

#include <QStringList>

#include <gtest/gtest.h>

namespace
{
using zev::natural_less;

// One comparison: whether a sorts before b.
struct ordered_pair
{
    QString a;
    QString b;
    bool less;
};

// Both texts are printed on a mismatch, since the line number alone would point at this shared
// loop and not at the row.
void expect_order(std::initializer_list<ordered_pair> rows)
{
    for (const ordered_pair& row : rows)
        EXPECT_EQ(natural_less(row.a, row.b), row.less) << row.a.toStdString() << " < " << row.b.toStdString();
}

TEST(NaturalLess, NumbersCompareByValue)
{
    expect_order({
        {"img2", "img10", true},
        {"img10", "img2", false},
        {"a9b", "a10a", true},
        {"x1y2", "x1y10", true},
    });
}

// std::sort requires this of a comparison; without it the behaviour is undefined.
TEST(NaturalLess, NoTextIsLessThanItself)
{
    for (const char* text : {"", "a", "img10", "B", "007"})
        EXPECT_FALSE(natural_less(text, text)) << text;
}

TEST(NaturalLess, TheEmptyTextIsLessThanAnyOther)
{
    expect_order({
        {"", "a", true},
        {"", "0", true},
        {"a", "", false},
        {"", "", false},
    });
}

// a01 and a1 are equal in order though not in text, so comparing goes on behind the number: in the
// last row b against c decides.
TEST(NaturalLess, LeadingZerosAreEquivalent)
{
    expect_order({
        {"a01", "a1", false},
        {"a1", "a01", false},
        {"a01b", "a1c", true},
    });
}

TEST(NaturalLess, DigitsBeforeOtherCharactersAndShorterFirst)
{
    expect_order({
        {"a1", "ab", true},
        {"ab", "a1", false},
        {"a", "a1", true},
        {"a", "aa", true},
    });
}

// B is 0x42 and a is 0x61, so capitals come before small letters. No language rules apply: Ä,
// 0xC4, comes after Z.
TEST(NaturalLess, CaseSensitiveByUnitValue)
{
    expect_order({
        {"B", "a", true},
        {"a", "B", false},
        {"Z", "\u00C4", true},
    });
}

TEST(NaturalLess, OtherDecimalDigitsAreDigits)
{
    expect_order({
        // U+0663 ARABIC-INDIC DIGIT THREE is a digit: it sorts before a letter.
        {QString::fromUtf8("a\u0663"), "ab", true},
        {"ab", QString::fromUtf8("a\u0663"), false},
        // U+00B2 SUPERSCRIPT TWO is not a decimal digit: compared by unit value.
        {"a1", QString::fromUtf8("a\u00B2"), true},
    });
}

// No two of these names are equivalent, so the result is unique even though std::sort isn't
// stable. img02b follows img2a because 02 equals 2 and then b follows a.
TEST(NaturalLess, SortsANumberedList)
{
    QStringList names = {"img10.png", "img2.png", "img1.png", "Img3.png", "img02b.png", "img2a.png"};
    std::sort(names.begin(), names.end(), natural_less);
    EXPECT_EQ(names, (QStringList{"Img3.png", "img1.png", "img2.png", "img2a.png", "img02b.png", "img10.png"}));
}
}  // namespace
