// The Save panel's output size choices and the settings the output
// composition reads, as plain values taken on the GUI thread.
#pragma once

#include <QPoint>
#include <QRect>
#include <QString>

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
    output_size_mode size_mode = output_size_mode::keep_original;
    QString output_width;        // the width and height fields' texts
    QString output_height;
    bool fill_scaling = false;   // scaling mode "Fill" (else "Fit")
    QString padding;             // "incl. padding:" text
    bool padding_in_pixels = true;
    QString margin;              // "plus margin:" text
    bool margin_in_pixels = true;
    bool use_shrink_rect = false;  // the shrink rectangle gives the subject size
    bool fill_transparent_with_white = false;  // setting "fill_transparent_with_white"
    bool append_background_name = true;        // setting "settings_append_background_name"
    QString background_path;     // the loaded background image's path
    float photo_scale = 1;       // scale of the photo layer over a background
    QPoint photo_shift;          // its stored shift, background pixels
};

// The border width, in pixels on every side, that the output size choices ask
// for around a subject box (inclusive corners). Never negative.
int output_parameters(const output_controls& controls, QRect subject);

// The specific size's two fields when both are whole numbers above 0.
bool specific_size_given(const output_controls& controls);
}  // namespace vel
