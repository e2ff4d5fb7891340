// The one reading rule for numbers typed into fields: a comma or a point is
// the decimal point, whatever the system's locale. With both marks in the
// text, the last one is the decimal point and the other groups digits.
#pragma once

#include <optional>

class QString;

namespace zev
{
// The number in a field's text (spaces around it allowed); nothing when the
// text is no number or not finite.
std::optional<double> read_field_number(const QString& text);
// The same for fields of whole numbers: nothing unless the number is whole
// and within the int range.
std::optional<int> read_field_whole_number(const QString& text);
}  // namespace zev
