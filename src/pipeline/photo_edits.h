// The photo's edit values: every value a user sets in the side panels that an
// image update, the side file's brush record or a keeper reads, one member
// per row of src/kinds/edit_field_rows.h. The editing state holds one of
// these (editing_state::edits()); the readers take them from there, never
// from a widget. The values start at the rows' initial ones, before any
// panel is built; a panel shows them and never sets them when it is built.
//
// Where a panel shows one quantity in two widgets that need not agree (a
// fader and the field typed beside it), both are held, each as a number:
// the pipeline reads the field's, the side file records the fader's.
#pragma once

#include <cmath>
#include <optional>

#include <QString>

#include "src/kinds/background_kind.h"
#include "src/pipeline/output_controls.h"

namespace vel
{
struct pipeline_controls;

struct photo_edits
{
#define VELTRIM_EDIT_FIELD(type, member, initial, ...) type member = initial;
#include "src/kinds/edit_field_rows.h"
#undef VELTRIM_EDIT_FIELD
};

// A value kept in thousandths (the rotation: its dial's positions, the image
// update's control and the brush record's number) as that whole number,
// rounded half away from zero. The one conversion: each of them takes it here.
inline int thousandths_of(float value)
{
    return static_cast<int>(std::lround(static_cast<double>(value) * 1000.0));
}

// Puts the edit values into an image update's controls, in the units it reads.
void fill_controls(const photo_edits& edits, pipeline_controls& controls);
}  // namespace vel
