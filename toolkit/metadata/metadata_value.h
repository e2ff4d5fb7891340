// The value types of Tarnwick's metadata fields and the value itself: a tagged
// union whose alternative index is the type's number. Every type number outside
// 1 to 6 behaves as invalid (no value, no conversions).
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include <QColor>
#include <QJsonValue>
#include <QRect>
#include <QString>

namespace zev
{
// Stored as read from JSON, so a field may carry any number here.
enum class metadata_type : std::int32_t
{
    invalid = 0,
    boolean = 1,
    integer = 2,
    decimal = 3,
    string = 4,
    color = 5,
    rectangle = 6,
};

using metadata_value = std::variant<std::monostate, bool, std::int32_t, double, QString, QColor, QRect>;

// Whether the number names one of the six value types.
bool is_valid_metadata_type(metadata_type type);

// "boolean", "integer", ...; "invalid" for every other number.
const char* metadata_type_name(metadata_type type);

// The translated name people see ("Number" for both number types, "Not Set"
// for every other number).
QString metadata_type_display_name(metadata_type type);

metadata_type metadata_type_of(const metadata_value& value);

// false, 0, 0.0, an empty text, an invalid colour, the null rectangle; unset
// for every other number.
metadata_value default_metadata_value(metadata_type type);

// The JSON form of the value by its own alternative: colours as
// [red, green, blue, alpha] in 0..1, rectangles as [left, top, right, bottom].
QJsonValue metadata_value_to_json(const metadata_value& value);

// Reads by the given type only; a JSON value of the wrong kind or shape gives
// unset. Numbers outside the 32-bit range are clamped where an integer is read.
metadata_value metadata_value_from_json(const QJsonValue& json, const metadata_type& type);

// "true", "42", "0.5", the text itself, "#rrggbb", "{left,top,right,bottom}";
// a null QString when unset.
QString metadata_value_text(const metadata_value& value);

// "{metadata_type::<name>, <text>}", for logs.
QString metadata_value_debug_text(const metadata_value& value);

// Fixed notation with 16 decimals, then trailing zeros (and a bare ".")
// removed: 0.5 gives "0.5", 3.0 gives "3", 1e-20 gives "0". Independent of
// the process locale.
std::string double_to_string(double value);
}  // namespace zev
