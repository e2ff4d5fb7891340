// What the image views ask of the tool controls around them beyond the
// editing state (which holds the tool they work with): whether the polygon
// tools are built, the brush smoothness's nudge and its label's style, the
// subject's box and the rotation. The window answers them from its panels.
#pragma once

#include <QString>

namespace vel
{
class tool_controls
{
public:
    virtual ~tool_controls();

    virtual bool polygon_tools_built() const = 0;
    // False when the smoothness could not move.
    virtual bool nudge_brush_smoothness(float by) = 0;
    virtual void style_smoothness_label(const QString& style) = 0;
    // The subject's box is shown.
    virtual bool subject_box_shown() const = 0;
    // The rotation in degrees as the editing state holds it (in whole
    // thousandths); a new angle is taken as the dial's turn, and ignored
    // outside the dial's range.
    virtual float rotation_degrees() const = 0;
    virtual void set_rotation_degrees(float degrees) = 0;
};

// The brush smoothness label's style sheet, which every paint of the main
// view sets (when it differs).
QString smoothness_label_style();
}  // namespace vel
