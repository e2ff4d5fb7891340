// The window's answers to the view keeper and, for the image views, the tool
// controls of its panels (view_hosting.cpp).
#pragma once

#include "src/views/tool_controls.h"
#include "src/window/handed_rooms.h"
#include "src/window/view_keeper.h"

namespace vel
{
class editing_state;
class manipulations_panel;
class mask_panel;

// Made before the views, which read the panels' tools through it; the
// panels, made later, are handed over once built.
class tool_controls_hosting final : public tool_controls
{
public:
    explicit tool_controls_hosting(editing_state& editing) : editing(editing) {}

    struct later_rooms
    {
        mask_panel& mask;
        manipulations_panel& manipulations;
    };
    void follow_with(const later_rooms& rooms) { later.follow_with(rooms); }

    bool polygon_tools_built() const override;
    bool nudge_brush_smoothness(float by) override;
    void style_smoothness_label(const QString& style) override;
    bool subject_box_shown() const override;
    float rotation_degrees() const override;
    void set_rotation_degrees(float degrees) override;

private:
    editing_state& editing;
    handed_rooms<later_rooms> later{"tool_controls_hosting"};
};

class view_keeper_hosting final : public view_keeper_host
{
public:
    explicit view_keeper_hosting(mask_pipeline& pipeline) : pipeline(pipeline) {}

    bool handle_polygon_press(QPoint view_position, Qt::MouseButton button) override;
    void border_shrink(bool fast_mode, bool forced) override;

private:
    mask_pipeline& pipeline;
};
}  // namespace vel
