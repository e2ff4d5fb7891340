/*
 * Ties each type number to its names, its default value and its alternative in metadata_value. All
 * of this rests on one numbering shared by the enum, the rows of the name table and the order of
 * the variant's alternatives, so a new type has to be added to each in the same place.
 */
#include "toolkit/metadata/metadata_value.h"

#include <QCoreApplication>

namespace zev
{
namespace
{
struct type_names
{
    const char* name;
    const char* display_name;
};

// Indexed by the type number; the first row serves every number out of range.
constexpr type_names names[] = {
    {"invalid", QT_TRANSLATE_NOOP("metadata_spec", "Not Set")},
    {"boolean", QT_TRANSLATE_NOOP("metadata_spec", "Boolean")},
    {"integer", QT_TRANSLATE_NOOP("metadata_spec", "Number")},
    {"decimal", QT_TRANSLATE_NOOP("metadata_spec", "Number")},
    {"string", QT_TRANSLATE_NOOP("metadata_spec", "String")},
    {"color", QT_TRANSLATE_NOOP("metadata_spec", "Color")},
    {"rectangle", QT_TRANSLATE_NOOP("metadata_spec", "Rectangle")},
};

const type_names& names_of(metadata_type type)
{
    // The check keeps the index inside the table, since a type may carry any number: 99 and -1
    // both use row 0.
    return names[is_valid_metadata_type(type) ? static_cast<int>(type) : 0];
}
}  // namespace

bool is_valid_metadata_type(metadata_type type)
{
    const auto number = static_cast<std::int32_t>(type);
    // The upper bound has to grow with the enum, or a new type would be treated as invalid.
    return number >= 1 && number <= 6;
}

const char* metadata_type_name(metadata_type type)
{
    return names_of(type).name;
}

QString metadata_type_display_name(metadata_type type)
{
    // The context must be the one used in the table's QT_TRANSLATE_NOOP entries; with another,
    // translate finds no entry and returns the English text.
    return QCoreApplication::translate("metadata_spec", names_of(type).display_name, nullptr, -1);
}

metadata_type metadata_type_of(const metadata_value& value)
{
    // Works because the indexes match the enum: a QString is alternative 4, which is string, and
    // monostate is 0, which is invalid.
    return static_cast<metadata_type>(value.index());
}

metadata_value default_metadata_value(metadata_type type)
{
    // The type of each returned expression selects the alternative, so 0.0 must stay a double and
    // the integer zero a std::int32_t.
    switch (type)
    {
    case metadata_type::boolean:
        return false;
    case metadata_type::integer:
        return std::int32_t{0};
    case metadata_type::decimal:
        return 0.0;
    case metadata_type::string:
        return QString();
    case metadata_type::color:
        return QColor();
    case metadata_type::rectangle:
        return QRect();
    case metadata_type::invalid:
        break;
    }
    return {};
}
}  // namespace zev
