#include "toolkit/core/natural_order.h"

#include <algorithm>

#include <QStringList>

#include <gtest/gtest.h>

namespace
{
using zev::natural_less;

TEST(NaturalLess, NumbersCompareByValue)
{
    EXPECT_TRUE(natural_less("img2", "img10"));
    EXPECT_FALSE(natural_less("img10", "img2"));
    EXPECT_TRUE(natural_less("a9b", "a10a"));
    EXPECT_TRUE(natural_less("x1y2", "x1y10"));
}

TEST(NaturalLess, NoTextIsLessThanItself)
{
    for (const char* text : {"", "a", "img10", "B", "007"})
        EXPECT_FALSE(natural_less(text, text)) << text;
}

TEST(NaturalLess, TheEmptyTextIsLessThanAnyOther)
{
    EXPECT_TRUE(natural_less("", "a"));
    EXPECT_TRUE(natural_less("", "0"));
    EXPECT_FALSE(natural_less("a", ""));
    EXPECT_FALSE(natural_less("", ""));
}

TEST(NaturalLess, LeadingZerosAreEquivalent)
{
    EXPECT_FALSE(natural_less("a01", "a1"));
    EXPECT_FALSE(natural_less("a1", "a01"));
    EXPECT_TRUE(natural_less("a01b", "a1c"));
}

TEST(NaturalLess, DigitsBeforeOtherCharactersAndShorterFirst)
{
    EXPECT_TRUE(natural_less("a1", "ab"));
    EXPECT_FALSE(natural_less("ab", "a1"));
    EXPECT_TRUE(natural_less("a", "a1"));
    EXPECT_TRUE(natural_less("a", "aa"));
}

TEST(NaturalLess, CaseSensitiveByUnitValue)
{
    EXPECT_TRUE(natural_less("B", "a"));
    EXPECT_FALSE(natural_less("a", "B"));
    EXPECT_TRUE(natural_less("Z", "\u00C4"));
}

TEST(NaturalLess, OtherDecimalDigitsAreDigits)
{
    // U+0663 ARABIC-INDIC DIGIT THREE is a digit: it sorts before a letter.
    EXPECT_TRUE(natural_less(QString::fromUtf8("a\u0663"), "ab"));
    EXPECT_FALSE(natural_less("ab", QString::fromUtf8("a\u0663")));
    // U+00B2 SUPERSCRIPT TWO is not a decimal digit: compared by unit value.
    EXPECT_TRUE(natural_less("a1", QString::fromUtf8("a\u00B2")));
}

TEST(NaturalLess, SortsANumberedList)
{
    QStringList names = {"img10.png", "img2.png", "img1.png", "Img3.png", "img02b.png", "img2a.png"};
    std::sort(names.begin(), names.end(), natural_less);
    EXPECT_EQ(names, (QStringList{"Img3.png", "img1.png", "img2.png", "img2a.png", "img02b.png", "img10.png"}));
}
}  // namespace
