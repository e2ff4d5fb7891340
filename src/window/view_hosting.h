// The window's answers to the view keeper and, for the image views, the tool
// controls of its panels (view_hosting.cpp).
#pragma once

#include "src/views/tool_controls.h"
#include <QObject>

#include "src/window/view_keeper.h"

namespace vel
{
class editing_state;

// Made before the views, which read the panels' tools through it; what it
// asks of the panels, made later, it asks by its signals, connected to them
// once everything is built (room_wiring.cpp). Until then the polygon tools
// are not built and nothing moves.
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

signals:
    // ---- the mask panel ----
    void polygon_tools_asked(bool& built) const;
    void brush_smoothness_nudge_asked(float by, bool& moved);
    void smoothness_label_style_asked(const QString& style);
    // ---- the manipulations panel ----
    void rotation_asked(float& degrees) const;
    void rotation_turn_asked(float degrees);

private:
    editing_state& editing;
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
