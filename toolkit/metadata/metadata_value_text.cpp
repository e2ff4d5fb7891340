// The text forms of metadata values.
#include "toolkit/metadata/metadata_value.h"

#include <charconv>
#include <cmath>

namespace zev
{
std::string double_to_string(double value)
{
    // Fixed notation of the largest double is 309 digits plus 16 decimals.
    char buffer[400];
    std::string text;
    if (std::isfinite(value))
    {
        const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, 16);
        text.assign(buffer, result.ptr);
    }
    else
        text = std::isnan(value) ? (std::signbit(value) ? "-nan" : "nan") : (value < 0 ? "-inf" : "inf");

    // The search stops at the decimal point at the latest, so zeros before it stay: 100 is written
    // as "100." and 16 zeros, and becomes "100". For 0.5 it stops at the 5. The words for NaN and
    // infinity end in a letter and pass unchanged.
    const auto last_kept = text.find_last_not_of('0');
    if (last_kept == std::string::npos)
        return text;
    // Here only zeros followed the point, so the point goes too; a negative value too small for 16
    // decimals ends as "-0".
    if (text[last_kept] == '.' && last_kept == text.rfind('.'))
        text.resize(last_kept);
    else
        text.resize(last_kept + 1);
    return text;
}

QString metadata_value_text(const metadata_value& value)
{
    // The case numbers are the variant's indexes and must follow the order of its alternatives,
    // since std::get throws on a mismatch.
    switch (value.index())
    {
    case 1:
        return std::get<bool>(value) ? QStringLiteral("true") : QStringLiteral("false");
    case 2:
        return QString::number(std::get<std::int32_t>(value));
    case 3:
        return QString::fromStdString(double_to_string(std::get<double>(value)));
    case 4:
        return std::get<QString>(value);
    case 5:
        // HexRgb leaves out the alpha, so a half transparent red reads "#ff0000" like an opaque
        // one.
        return std::get<QColor>(value).name(QColor::HexRgb);
    case 6: {
        const QRect& rectangle = std::get<QRect>(value);
        // Right and bottom are inclusive, so the null rectangle reads "{0,0,-1,-1}".
        return QStringLiteral("{%1,%2,%3,%4}")
            .arg(rectangle.left())
            .arg(rectangle.top())
            .arg(rectangle.right())
            .arg(rectangle.bottom());
    }
    default:
        return QString();
    }
}

QString metadata_value_debug_text(const metadata_value& value)
{
    // The name comes from the value's own alternative: 42 gives "{metadata_type::integer, 42}", an
    // unset value "{metadata_type::invalid, }".
    return QStringLiteral("{metadata_type::") + QLatin1String(metadata_type_name(metadata_type_of(value))) +
           QStringLiteral(", ") + metadata_value_text(value) + QStringLiteral("}");
}
}  // namespace zev
