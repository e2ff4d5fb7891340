/*
 * Checks how numbers typed into a field are read, as a fraction or as a whole number, with an
 * empty optional for text that is no number.
 */
#include "toolkit/core/number_text.h"

#include <limits>
#include <optional>

#include <QLocale>
#include <QString>

#include <gtest/gtest.h>

namespace
{
struct number_case
{
    const char* text;
    std::optional<double> number;
};

// When both signs occur, the last one is the decimal point and the other groups thousands: 1.234,5
// and 1,234.5 are both 1234.5. The German default locale would show up any dependence on it.
TEST(FieldNumber, CommaOrPointIsTheDecimalPointWhateverTheLocale)
{
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const number_case cases[] = {
        {"2,5", 2.5},     {"2.5", 2.5},         {" 7 ", 7.0},        {"-0,25", -0.25},  {"1.234,5", 1234.5},
        {"1,234.5", 1234.5}, {"12", 12.0},      {"", std::nullopt},  {"abc", std::nullopt}, {"nan", std::nullopt},
        {"inf", std::nullopt}, {"2,5x", std::nullopt},
    };
    for (const number_case& row : cases)
        EXPECT_EQ(zev::read_field_number(QString::fromUtf8(row.text)), row.number) << row.text;
    QLocale::setDefault(before);
}

// A fraction is refused rather than rounded, though 4,0 passes as 4. 1e12 is whole but above the
// int limit of 2147483647.
TEST(FieldNumber, WholeNumbersAreWholeAndWithinTheIntRange)
{
    EXPECT_EQ(zev::read_field_whole_number(QStringLiteral("7")), 7);
    EXPECT_EQ(zev::read_field_whole_number(QStringLiteral("-12")), -12);
    EXPECT_EQ(zev::read_field_whole_number(QStringLiteral("4,0")), 4);
    EXPECT_EQ(zev::read_field_whole_number(QStringLiteral("2,9")), std::nullopt);
    EXPECT_EQ(zev::read_field_whole_number(QStringLiteral("4.5")), std::nullopt);
    EXPECT_EQ(zev::read_field_whole_number(QStringLiteral("1e12")), std::nullopt);
    EXPECT_EQ(zev::read_field_whole_number(QStringLiteral("x")), std::nullopt);
}
}  // namespace
