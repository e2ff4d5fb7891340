// The control values an image update reads, taken by the window on the GUI
// thread before the update starts, so that the worker bands never touch a
// widget and all see the same values. Plain
// values named by what they mean; a control that does not exist reads as its
// neutral value (0, false).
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
    // ---- mask panel ----
    bool shrink_mask = false;         // "Shrink Mask" ticked
    bool aspect_ratio = false;        // "Aspect Ratio:" ticked
    float aspect_numerator = 0;       // the ratio's two numbers (text that is no number: 0)
    float aspect_denominator = 0;
    int mask_blur = 0;                // mask blur radius (its field's whole number)
    int mask_enlarge = 0;             // mask enlarge radius
    bool mask_blur_inward = false;    // "In": the blur also enlarges the transparent area
    bool rotation_correction = false; // "auto correct" exists and is ticked
    bool stain_remover = true;        // the configuration's stain-remover switch
    std::optional<int> hole_remover = 0;  // "Hole remover:" field's whole number (none: it holds none)
    std::optional<int> dust_remover = 0;  // "Dust remover:" field's whole number
    float black_point = 0;            // the mask histogram's handles, 0..1
    float white_point = 1;
    float midrange = 0.5f;
    int rotation_dial = 0;            // the rotation dial's value, thousandths of a degree (0 without a dial)
    bool rotation_bilinear = false;   // "Interpolated pixels" ticked

    // ---- background panel ----
    int background_blur = 0;          // slider position of the background blur fader
    float tint_value = 0;             // value of the "Tinting" fader (its own scale, percent)
    background_kind background_type = background_kind::transparent;

    // ---- lookup table ----
    int lut_position = 0;             // slider position of the LUT dial (position / 1000 = percent)
    bool lut_loaded = false;          // a table is loaded (its path is not empty) and not disabled

    // ---- highlights (painted only when the record's overlay is set) ----
    bool highlight_partial = false;   // semi-transparent pixels
    bool highlight_edits = false;     // brush and polygon edits
    bool highlight_stains = false;    // removed stains

    // ---- shadow ----
    bool artificial_shadow = false;   // "Artificial Shadow" exists and is ticked
    int shadow_strength = 0;          // "Shadow Intensity:" field's whole number, percent
    int shadow_blur = 0;              // "Shadow Blur:" text
    int shadow_vertical_offset = 0;   // "Mask Vertical Offset:" text

    // ---- view ----
    vel::view_mode view_mode = vel::view_mode::photo;

    // ---- output (Save panel and output settings) ----
    output_controls output;

    // ---- AI requests ----
    bool allow_hd_mode_toggle = false;  // the configuration lets the user choose the HD mask
    bool use_hd_mode = true;            // setting "use_hd_mode_for_bgr_when_available"
};

// A line edit's text as a 32-bit float; 0 when it is no number.
float decimal_number(const QString& text);
}  // namespace vel
