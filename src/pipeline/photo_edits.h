// The photo's edit values: every value a user sets in the side panels that an
// image update, the side file's brush record or a keeper reads. The editing
// state holds one of these (editing_state::edits()); each panel writes its
// values there whenever its widget changes (the user's hand, a settings
// restore, a side-file load, a reset), and the readers take them from there,
// never from a widget. Before a panel is built its values are the neutral
// ones below, which are what an image update took from a missing control.
//
// Values are kept as the widget holds them: a fader's position, a field's
// text, a box's tick. Where a panel shows one quantity in two widgets that
// need not agree (a fader and the field typed beside it), both are held:
// the pipeline reads the field, the side file records the fader.
#pragma once

#include <QString>

#include "src/pipeline/output_controls.h"

namespace vel
{
struct pipeline_controls;

struct photo_edits
{
    // ---- photo panel: the lookup table and the loading choices ----
    int lut_dial = 0;                   // LUT intensity dial position (position / 1000 = percent)
    bool lut_enabled = false;           // the eye button: the loaded table is applied
    QString lut_path;                   // the table's path as its field shows it (kept before the field exists)
    bool ignore_orientation = false;    // "Ignore orientation" ticked
    bool auto_save = false;             // "Auto Save" ticked

    // ---- mask panel ----
    float black_point = 0;              // the mask histogram's handles, 0..1
    float white_point = 1;
    float midrange = 0.5f;
    float black_point_manual = 0;       // the points the user set (the side file records them)
    float white_point_manual = 1;
    QString mask_blur_field;            // the typed sizes, as the pipeline reads them
    QString mask_enlarge_field;
    QString dust_remover_field = QStringLiteral("0");
    QString hole_remover_field = QStringLiteral("0");
    int mask_blur = 0;                  // the faders beside them, as the side file records them
    int mask_enlarge = 0;
    int stain_remover = 0;
    int hole_remover = 0;
    bool mask_blur_inward = false;      // "In" beside the blur
    bool edits_highlighted = false;     // the markings' highlight button is off
    bool stains_highlighted = false;    // the removed stains' highlight button is off

    // ---- background panel ----
    int background_blur = 0;            // fader positions
    int tinting = 0;
    int shadow_strength = 0;
    QString shadow_strength_field;      // "Shadow Intensity:" text, percent (the pipeline reads it)
    bool image_button = false;          // the "loaded image" type button is ticked
    QString background_path;            // the background image's path as its field shows it

    // ---- manipulations panel ----
    float rotation = 0;                 // the rotation dial's accepted value, degrees
    bool rotation_bilinear = false;     // "Interpolated pixels"
    bool rotation_correction = false;   // "auto correct"
    bool artificial_shadow = false;     // "Artificial Shadow"
    int shadow_blur = 0;                // fader positions
    int shadow_vertical_offset = 0;

    // ---- save panel: the output size ----
    output_size_mode size_mode = output_size_mode::keep_original;
    QString output_width;               // the width and height fields' texts
    QString output_height;
    bool fill_scaling = false;          // scaling mode "Fill" (else "Fit")
    QString padding;                    // "incl. padding:" text
    bool padding_in_pixels = true;
    QString margin;                     // "plus margin:" text
    bool margin_in_pixels = true;
    bool use_shrink_rect = false;       // the shrink rectangle gives the subject size
};

// Puts the edit values into an image update's controls, in the units it reads.
void fill_controls(const photo_edits& edits, pipeline_controls& controls);
}  // namespace vel
