// The window's answers to the view keeper and, for the image views, the tool
// controls of its panels (view_hosting.cpp).
#pragma once

#include "src/views/tool_controls.h"
#include "src/window/view_keeper.h"

class MainWindow;

namespace vel
{
class tool_controls_hosting final : public tool_controls
{
public:
    explicit tool_controls_hosting(MainWindow& window) : window(window) {}

    bool polygon_tools_built() const override;
    bool nudge_brush_smoothness(float by) override;
    void style_smoothness_label(const QString& style) override;
    bool subject_box_shown() const override;
    float rotation_degrees() const override;
    void set_rotation_degrees(float degrees) override;

private:
    MainWindow& window;
};

class view_keeper_hosting final : public view_keeper_host
{
public:
    explicit view_keeper_hosting(MainWindow& window) : window(window) {}

    bool handle_polygon_press(QPoint view_position, Qt::MouseButton button) override;
    void border_shrink(bool fast_mode, bool forced) override;

private:
    MainWindow& window;
};
}  // namespace vel
