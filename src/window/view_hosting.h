// The window's answers to the view keeper and, for the image views, the tool
// controls of its panels (view_hosting.cpp).
#pragma once

#include "src/views/tool_controls.h"
#include <QObject>

#include "src/window/view_keeper.h"

namespace vel
{
class editing_state;
class manipulations_panel;
class mask_panel;

// Made before the views, which read the panels' tools through it. What it
// reads of the panels, made later, it reads from them once everything is
// built (read_later_rooms); what it has them do it asks by its signals,
// connected to them then too (room_wiring.cpp). Until then the polygon
// tools are not built, the dial stands at 0 and nothing moves.
class tool_controls_hosting final : public QObject, public tool_controls
{
    Q_OBJECT

public:
    explicit tool_controls_hosting(editing_state& editing) : editing(editing) {}

    bool polygon_tools_built() const override;
    bool nudge_brush_smoothness(float by) override;
    void style_smoothness_label(const QString& style) override;
    bool subject_box_shown() const override;
    float rotation_degrees() const override;
    void set_rotation_degrees(float degrees) override;

    // The panels it reads, both built by now; forgotten as the window goes.
    void read_later_rooms(const mask_panel& mask, const manipulations_panel& manipulations)
    {
        mask_tools = &mask;
        rotation_controls = &manipulations;
    }
    void forget_later_rooms()
    {
        mask_tools = nullptr;
        rotation_controls = nullptr;
    }

signals:
    // ---- the mask panel ----
    void brush_smoothness_nudge_asked(float by);
    void smoothness_label_style_asked(const QString& style);
    // ---- the manipulations panel ----
    void rotation_turn_asked(float degrees);

private:
    editing_state& editing;
    const mask_panel* mask_tools = nullptr;
    const manipulations_panel* rotation_controls = nullptr;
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
