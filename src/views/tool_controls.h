// The values of the tool controls around the image views, which the views
// read at every press, move and paint, and the photo panel's scale and shift,
// which a view's wheel and drag set. The window answers them from its panels.
#pragma once

#include <QString>

namespace vel
{
class tool_controls
{
public:
    virtual ~tool_controls();

    // The brush group's checked tool (-1: none) and its kinds.
    virtual int mask_tool() const = 0;
    virtual bool brush_checked() const = 0;
    virtual bool polygon_checked() const = 0;
    virtual bool white_polygon_checked() const = 0;
    virtual bool polygon_tools_built() const = 0;
    // False when the smoothness could not move.
    virtual bool nudge_brush_smoothness(float by) = 0;
    virtual void style_smoothness_label(const QString& style) = 0;
    // The subject's box is shown.
    virtual bool subject_box_shown() const = 0;
    // The rotation and alignment tools, and the rotation in degrees as the
    // editing state holds it (in whole thousandths); a new angle is taken as
    // the dial's turn, and ignored outside the dial's range.
    virtual bool rotation_mode_on() const = 0;
    virtual bool alignment_mode_on() const = 0;
    virtual float rotation_degrees() const = 0;
    virtual void set_rotation_degrees(float degrees) = 0;
};
}  // namespace vel
