// The photo's edit values that the brush state record keeps, made from
// their rows (src/kinds/edit_field_rows.h): where in the record each lies,
// the name a panel binds it under, when a record read back applies it, and
// its value in the record's units.
#pragma once

#include <optional>
#include <variant>
#include <vector>

#include <QString>

#include "src/pipeline/photo_edits.h"

namespace vel
{
// The record's three vectors (brush_record.h).
enum class record_vector
{
    flag,
    number,
    value,
};

// When a record read back applies a value (brush_state.cpp, in this order
// but for the points, which go to the optimizer together).
enum class record_phase
{
    points,
    faders,
    switches,
    background,
    placement,
    dials,
};

// How the record keeps a value: as the editing state holds it, or in
// thousandths of it.
enum class record_units
{
    as_is,
    thousandths,
};

// A member of photo_edits, of any of its members' types.
using edit_member =
    std::variant<bool photo_edits::*, int photo_edits::*, float photo_edits::*, double photo_edits::*,
                 QString photo_edits::*, output_size_mode photo_edits::*, background_kind photo_edits::*,
                 std::optional<int> photo_edits::*, typed_number photo_edits::*>;

struct recorded_edit_field
{
    edit_member member;
    record_vector vector;
    int index;                 // its position in the vector
    const char* name;          // the position's name, under which a panel binds it
    record_phase phase;
    record_units units;
    const char* settings_key;  // the key that keeps the value between photos, or null
    double (*read)(const photo_edits& edits);  // the member as a number
};

// Every recorded value, in the rows' order.
const std::vector<recorded_edit_field>& recorded_edit_fields();
// The recorded value under its record name; null for any other name.
const recorded_edit_field* find_recorded_edit_field(const QString& name);
// The record name of a recorded member of photo_edits (a panel binds it
// under this name); null for a member the record does not keep.
const char* record_name_of(const edit_member& member);
// The field's value in the record's units (a switch 1 or 0, the rotation in
// thousandths of a degree by thousandths_of, as the image update reads it, a
// background kind its stored integer).
double recorded_value(const recorded_edit_field& field, const photo_edits& edits);
}  // namespace vel
