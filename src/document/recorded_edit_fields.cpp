/*
 * Expands the shared edit field rows into a table by macros and copies the recorded ones into a
 * list built once. The lookups by name and by member walk that list, and a value is read through
 * the function its row carries, then converted to the record's units.
 */
#include "src/document/recorded_edit_fields.h"

#include <type_traits>

namespace
{
// A recorded value as a number; the record keeps no value of another type.
template <typename T>
double number_of(const T& value)
{
    // Every row instantiates this, unrecorded ones too, so types without a number, such as
    // QString, must compile; they give 0.
    if constexpr (std::is_same_v<T, vel::background_kind>)
        return vel::stored_background_kind(value);
    else if constexpr (std::is_arithmetic_v<T> || std::is_enum_v<T>)
        return static_cast<double>(value);
    else
        return 0;
}

// Every row, recorded or not; `recorded` picks the record's.
struct row
{
    vel::edit_member member;
    // From here to units, the order must match the six values each record macro expands to: rows
    // are initialized by position.
    bool recorded;
    vel::record_vector vector;
    int index;
    const char* name;
    vel::record_phase phase;
    vel::record_units units;
    const char* settings_key;
    double (*read)(const vel::photo_edits& edits);
};

const row rows[] = {
#define VELTRIM_KEYED(name, ...) #name
#define VELTRIM_RADIO_KEYED(radios) nullptr
#define VELTRIM_UNKEYED nullptr
#define VELTRIM_RECORDED(vector, name, index, phase, units) \
    true, vel::record_vector::vector, index, #name, vel::record_phase::phase, vel::record_units::units
#define VELTRIM_UNRECORDED \
    false, vel::record_vector::flag, 0, nullptr, vel::record_phase::points, vel::record_units::as_is
#define VELTRIM_EDIT_FIELD(type, member, initial, key, record, control, kept, ...) \
    {&vel::photo_edits::member, record, key, [](const vel::photo_edits& edits) { return number_of(edits.member); }},
#include "src/kinds/edit_field_rows.h"
#undef VELTRIM_EDIT_FIELD
#undef VELTRIM_UNRECORDED
#undef VELTRIM_RECORDED
#undef VELTRIM_UNKEYED
#undef VELTRIM_RADIO_KEYED
#undef VELTRIM_KEYED
};
}  // namespace

const std::vector<vel::recorded_edit_field>& vel::recorded_edit_fields()
{
    // Built on the first call and never changed after, so pointers into it stay valid.
    static const std::vector<recorded_edit_field> fields = [] {
        std::vector<recorded_edit_field> made;
        for (const row& each : rows)
            if (each.recorded)
                made.push_back(recorded_edit_field{each.member, each.vector, each.index, each.name, each.phase,
                                                   each.units, each.settings_key, each.read});
        return made;
    }();
    return fields;
}

const vel::recorded_edit_field* vel::find_recorded_edit_field(const QString& name)
{
    for (const recorded_edit_field& field : recorded_edit_fields())
        if (name == QLatin1String(field.name))
            return &field;
    return nullptr;
}

const char* vel::record_name_of(const edit_member& member)
{
    // Variants are equal only when they hold the same alternative and the same member pointer, so
    // members of different types never match.
    for (const recorded_edit_field& field : recorded_edit_fields())
        if (field.member == member)
            return field.name;
    return nullptr;
}

double vel::recorded_value(const recorded_edit_field& field, const photo_edits& edits)
{
    const double value = field.read(edits);
    // A rotation of 1.5 degrees gives 1500; the value is narrowed to float before the conversion.
    if (field.units == record_units::thousandths)
        return thousandths_of(static_cast<float>(value));
    return value;
}
