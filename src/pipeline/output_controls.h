// The Save panel's output size choices and the settings the output
// composition reads, as plain values taken on the GUI thread.
#pragma once

#include <QPoint>
#include <QRect>
#include <QString>

#include "src/pipeline/typed_number.h"

namespace vel
{
enum class output_size_mode
{
    keep_original,   // "Keep original size"
    specific,        // a specific width and height, with padding
    keep_subject,    // "Keep size of subject", with margin
    center_subject,  // "Keep size, only center subject"
};

struct output_controls
{
    // The output size's choices and the loaded background image's path, as
    // the editing state holds them: one member per row of
    // src/kinds/edit_field_rows.h that the output step reads
    // (VELTRIM_OUTPUT_READS), of the row's type and initial value.
#define VELTRIM_EDIT_FIELD(type, member, initial, key, record, control, kept, ...) control(type member = initial;)
#define VELTRIM_OUTPUT_READS(made) made
#define VELTRIM_NOT_FOR_OUTPUT(...)
#define VELTRIM_READ_AS(...) VELTRIM_NOT_FOR_OUTPUT
#define VELTRIM_UNREAD VELTRIM_NOT_FOR_OUTPUT
#include "src/kinds/edit_field_rows.h"
#undef VELTRIM_UNREAD
#undef VELTRIM_READ_AS
#undef VELTRIM_NOT_FOR_OUTPUT
#undef VELTRIM_OUTPUT_READS
#undef VELTRIM_EDIT_FIELD
    bool fill_transparent_with_white = false;  // setting "fill_transparent_with_white"
    bool append_background_name = true;        // setting "settings_append_background_name"
    float photo_scale = 1;       // scale of the photo layer over a background
    QPoint photo_shift;          // its stored shift, background pixels
};

// The border width, in pixels on every side, that the output size choices ask
// for around a subject box (inclusive corners). Never negative.
int output_parameters(const output_controls& controls, QRect subject);

// The specific size's two fields when both hold whole numbers above 0.
bool specific_size_given(const output_controls& controls);

// Whether the specific size's padding in pixels leaves no room: twice its
// whole number reaches the smaller of the two fields' (a field that holds no
// whole number counts as 0).
bool padding_too_big(const output_controls& controls);
}  // namespace vel
