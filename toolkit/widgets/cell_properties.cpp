/*
 * Defines the shared property objects and the calls that fill them. Each call overwrites the value
 * held in the object and returns a one-entry list pointing to it, so nothing is copied and the
 * list stays tied to the object.
 */
#include "toolkit/widgets/cell_properties.h"

namespace zev
{
namespace qt
{
namespace
{
int next_property_id = 0;  // constant-initialised, so ready before the objects below
}

property::property() : id(next_property_id++)
{
}

property_list int_property::operator()(int new_value)
{
    value = new_value;
    return {this};
}

values_property::values_property(int count) : count(count)
{
}

// The result has exactly count values: offset(5) stores 5, 5 and fixed_size(10, 20, 30) stores 10,
// 20. At least one value must be given, since back() needs one; the public call operator ensures
// that.
property_list values_property::store(std::initializer_list<int> given)
{
    values.clear();
    for (int value : given)
        if (static_cast<int>(values.size()) < count)
            values.push_back(value);
    while (static_cast<int>(values.size()) < count)
        values.push_back(values.back());
    return {this};
}

property_list text_property::operator()(const QString& new_text)
{
    text = new_text;
    return {this};
}

// Constructed in this order, which gives the ids 0 to 28.
values_property margin(4);
// A new property in the middle shifts the ids after it.
int_property margin_top;
int_property margin_bottom;
int_property margin_left;
int_property margin_right;
values_property padding(4);
int_property padding_top;
int_property padding_bottom;
int_property padding_left;
int_property padding_right;
int_property width;
int_property height;
values_property fixed_size(2);
text_property content_style;
text_property background_style;
flag_property transparent;
int_property row_height;
int_property row_span;
int_property column_span;
int_property column_width;
flag_property hidden;
flag_property disabled;
int_property first_column_width;
flag_property line_break;
int_property offset_x;
int_property offset_y;
values_property offset(2);
flag_property size_from_widget;
flag_property size_and_column_from_widget;
}  // namespace qt
}  // namespace zev
