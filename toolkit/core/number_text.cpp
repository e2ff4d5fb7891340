/*
 * Turns typed text into a number by reducing its marks to a single decimal point, then parsing it
 * in the C locale.
 */
#include "toolkit/core/number_text.h"

#include <cmath>
#include <limits>

#include <QLocale>
#include <QString>

namespace zev
{
std::optional<double> read_field_number(const QString& text)
{
    QString number = text.trimmed();
    // "1.234,5" loses its point and becomes 1234.5; "1,234.5" loses its comma. An absent mark has
    // index -1, so "3,5" reads as 3.5.
    const bool comma_is_decimal = number.lastIndexOf(QLatin1Char(',')) > number.lastIndexOf(QLatin1Char('.'));
    number.remove(comma_is_decimal ? QLatin1Char('.') : QLatin1Char(','));
    number.replace(QLatin1Char(','), QLatin1Char('.'));
    bool is_number = false;
    const double parsed = QLocale::c().toDouble(number, &is_number);
    if (!is_number || !std::isfinite(parsed))
        return std::nullopt;
    return parsed;
}

std::optional<int> read_field_whole_number(const QString& text)
{
    const std::optional<double> number = read_field_number(text);
    // The range is checked before the cast, which is undefined outside it.
    if (!number || std::trunc(*number) != *number || *number < double(std::numeric_limits<int>::min()) ||
        *number > double(std::numeric_limits<int>::max()))
        return std::nullopt;
    return static_cast<int>(*number);
}
}  // namespace zev
