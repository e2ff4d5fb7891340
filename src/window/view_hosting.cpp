// What the views ask of the panels around them (the mask panel's tools, the
// rotation and alignment tools, the photo panel's scale and shift), and what
// the view keeper asks of the window's pipeline entry points.
#include "src/window/view_hosting.h"

#include "src/window/main_window.h"

bool vel::tool_controls_hosting::polygon_tools_built() const
{
    return mask_tools != nullptr && mask_tools->polygon_tools_built();
}

bool vel::tool_controls_hosting::nudge_brush_smoothness(float by)
{
    // The mask panel takes every nudge once it is built.
    if (mask_tools == nullptr)
        return false;
    emit brush_smoothness_nudge_asked(by);
    return true;
}

void vel::tool_controls_hosting::style_smoothness_label(const QString& style)
{
    emit smoothness_label_style_asked(style);
}

bool vel::tool_controls_hosting::subject_box_shown() const
{
    return editing.bounding_box_shown();
}

float vel::tool_controls_hosting::rotation_degrees() const
{
    return rotation_controls != nullptr ? rotation_controls->rotation() : 0.0f;
}

void vel::tool_controls_hosting::set_rotation_degrees(float degrees)
{
    emit rotation_turn_asked(degrees);
}

bool vel::view_keeper_hosting::handle_polygon_press(QPoint view_position, Qt::MouseButton button)
{
    return pipeline.handle_polygon_press(view_position, button);
}

void vel::view_keeper_hosting::border_shrink(bool fast_mode, bool forced)
{
    pipeline.border_shrink(fast_mode, forced);
}

