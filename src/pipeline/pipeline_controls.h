// The control values an image update reads, taken by the window on the GUI
// thread before the update starts, so that the worker bands never touch a
// widget and all see the same values. Plain values named by what they mean:
// the edit values' are made from their rows, in the units the update reads;
// before a panel is built they read as the rows' initial values.
#pragma once

#include <cstdint>
#include <optional>

#include <QString>

#include "src/kinds/background_kind.h"
#include "src/pipeline/output_controls.h"
#include "src/pipeline/view_mode.h"

namespace vel
{
struct pipeline_controls
{
    // The controls as the rows' initial values read (no panel built yet).
    pipeline_controls();

    // ---- the photo's edit values ----
    // One member per row of src/kinds/edit_field_rows.h that an image update
    // reads (VELTRIM_READ_AS), of the type the row names; fill_controls
    // (photo_edits.h) sets each as its row converts it.
#define VELTRIM_EDIT_FIELD(type, member, initial, key, record, control, kept, ...) control()
#define VELTRIM_NOT_READ_HERE(...)
#define VELTRIM_READ_AS(control, control_type, ...) control_type control; VELTRIM_NOT_READ_HERE
#define VELTRIM_OUTPUT_READS(made)
#define VELTRIM_UNREAD VELTRIM_NOT_READ_HERE
#include "src/kinds/edit_field_rows.h"
#undef VELTRIM_UNREAD
#undef VELTRIM_OUTPUT_READS
#undef VELTRIM_READ_AS
#undef VELTRIM_NOT_READ_HERE
#undef VELTRIM_EDIT_FIELD

    // ---- set by no panel ----
    bool stain_remover = true;        // the configuration's stain-remover switch
    bool highlight_partial = false;   // highlight semi-transparent pixels (painted only with the record's overlay)

    // ---- what the window shows ----
    vel::view_mode view_mode = vel::view_mode::photo;

    // ---- output: the Save panel's rows, the output settings and the placement ----
    output_controls output;

    // ---- AI requests ----
    bool allow_hd_mode_toggle = false;  // the configuration lets the user choose the HD mask
    bool use_hd_mode = true;            // setting "use_hd_mode_for_bgr_when_available"
};
}  // namespace vel
