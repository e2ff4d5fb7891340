// Cell properties: named, process-wide objects that carry one setting of a
// zev::qt::cell. Calling a property stores the values in the object itself and
// yields a list holding it; zev::qt::cell::set applies lists (and flag objects
// passed as themselves) in argument order, so a later entry wins.
#pragma once

#include <initializer_list>
#include <vector>

#include <QString>

namespace zev
{
namespace qt
{
class property;

// Refers to the current values of its properties: calling the same property
// twice before the list is applied leaves both entries with the second value.
using property_list = std::vector<const property*>;

class property
{
public:
    property();
    property(const property&) = delete;
    property& operator=(const property&) = delete;

    // Unique, from a process-wide counter; the properties below hold 0 to 28.
    const int id;
};

class int_property : public property
{
public:
    property_list operator()(int new_value);
    int value = 0;
};

// Two or four values; missing ones repeat the last value given
// (margin(15, 10) stores 15, 10, 10, 10).
class values_property : public property
{
public:
    explicit values_property(int count);
    template <typename... More>
    property_list operator()(int first, More... more)
    {
        return store({first, static_cast<int>(more)...});
    }
    std::vector<int> values;

private:
    property_list store(std::initializer_list<int> given);
    int count;
};

class text_property : public property
{
public:
    property_list operator()(const QString& new_text);
    QString text;
};

// Passed as the object itself.
class flag_property : public property
{
};

// In id order.
extern values_property margin;       // top, right, bottom, left
extern int_property margin_top;
extern int_property margin_bottom;
extern int_property margin_left;
extern int_property margin_right;
extern values_property padding;      // top, right, bottom, left
extern int_property padding_top;
extern int_property padding_bottom;
extern int_property padding_left;
extern int_property padding_right;
extern int_property width;
extern int_property height;
extern values_property fixed_size;   // width, height; also fixes the content's size at once
extern text_property content_style;  // merged into the content's sheet, declarations sorted by name
extern text_property background_style;  // appended to the background's sheet
extern flag_property transparent;    // appends "background-color:none;background-image:none;" to the background
extern int_property row_height;
extern int_property row_span;
extern int_property column_span;
extern int_property column_width;
extern flag_property hidden;         // hides the content at once
extern flag_property disabled;       // disables the content at once
extern int_property first_column_width;
extern flag_property line_break;
extern int_property offset_x;
extern int_property offset_y;
extern values_property offset;       // x, y
extern flag_property size_from_widget;
extern flag_property size_and_column_from_widget;

// Joining lists and flag objects in argument order (used by cell::set).
inline void append_properties(property_list& list, const property_list& more)
{
    list.insert(list.end(), more.begin(), more.end());
}
inline void append_properties(property_list& list, const property& one)
{
    list.push_back(&one);
}
}  // namespace qt
}  // namespace zev
