#include "src/views/view_geometry.h"

#include <cmath>

#include <QAbstractButton>
#include <QButtonGroup>

#include "src/views/scene_image.h"
#include "src/views/zev_graphics_view.h"
#include "src/pipeline/pipeline_controls.h"
#include "src/window/main_window.h"
#include "toolkit/widgets/button_dark.h"
#include "toolkit/widgets/lineedit.h"

namespace views
{
namespace
{
bool checked(const QAbstractButton* button)
{
    return button != nullptr && button->isChecked();
}
}  // namespace

bool shows_image_background(const MainWindow& w)
{
    return w.view_mode == vel::view_mode::composite && w.view_main != nullptr && w.view_main->background_mode == 3 &&
           !w.image_background.empty() && !w.image_result.empty();
}

double background_ratio(const MainWindow& w)
{
    if (!shows_image_background(w))
        return 1;
    return static_cast<float>(w.image_background.width()) / static_cast<float>(w.image_result.width());
}

double scene_per_photo(const MainWindow& w)
{
    if (!shows_image_background(w) || w.scene_image_main == nullptr)
        return 1;
    return background_ratio(w) * w.scene_image_main->scale;
}

QPointF photo_position(const MainWindow& w, QPointF scene)
{
    if (!shows_image_background(w) || w.scene_image_main == nullptr)
        return scene;
    const double k = background_ratio(w);
    const double s = w.scene_image_main->scale;
    const QPointF shift(w.scene_image_main->committed_shift_x, w.scene_image_main->committed_shift_y);
    return (scene - shift) / k / s;
}

QPointF scene_position(const MainWindow& w, QPointF photo)
{
    if (!shows_image_background(w) || w.scene_image_main == nullptr)
        return photo;
    const QPointF shift(w.scene_image_main->committed_shift_x, w.scene_image_main->committed_shift_y);
    return photo * scene_per_photo(w) + shift;
}

int core_radius(const zev_graphics_view& view, const MainWindow& w)
{
    double width = view.mapToScene(QPoint(20, 0)).x() - view.mapToScene(QPoint(-20, 0)).x();
    if (shows_image_background(w) && w.scene_image_main != nullptr)
        width = width / w.scene_image_main->scale / background_ratio(w);
    return static_cast<int>(width * 0.5);
}

float brush_smoothness(const MainWindow& w)
{
    return w.le_brush_smoothness != nullptr ? vel::decimal_number(w.le_brush_smoothness->text()) : 0.0f;
}

int checked_tool(const MainWindow& w)
{
    return w.brush_group != nullptr ? w.brush_group->checkedId() : -1;
}

bool brush_tool_active(const MainWindow& w)
{
    const int tool = checked_tool(w);
    return tool >= 0 && tool <= 2 &&
           (checked(w.button_brush_black) || checked(w.button_brush_white) || checked(w.button_eraser));
}

bool polygon_tool_active(const MainWindow& w)
{
    return checked(w.button_polygon_black) || checked(w.button_polygon_white);
}

bool mask_tool_active(const MainWindow& w)
{
    const int tool = checked_tool(w);
    return (tool >= 0 && tool <= 4) || brush_tool_active(w) || polygon_tool_active(w) ||
           checked(w.button_brush_black) || checked(w.button_brush_white) || checked(w.button_eraser);
}

unsigned char brush_value(const MainWindow& w)
{
    switch (checked_tool(w))
    {
    case 1:
        return 255;
    case 2:
        return 127;
    default:
        return 0;
    }
}
}  // namespace views
