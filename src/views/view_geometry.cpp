/*
 * Converts points between the main view's scene and the photo's pixels, and reads the mask tool
 * from the pipeline's editing state. The conversions depend on shows_image_background and on the
 * photo item; where either is lacking, points pass through unchanged. Nothing is cached, so a
 * result holds only until the shift, scale, images or mode change.
 */
#include "src/views/view_geometry.h"

#include <cmath>

#include <QAbstractButton>
#include <QButtonGroup>

#include "src/views/scene_image.h"
#include "src/views/tool_controls.h"
#include "src/views/view_host.h"
#include "src/views/zev_graphics_view.h"
#include "src/pipeline/mask_pipeline.h"
#include "toolkit/widgets/button_dark.h"
#include "toolkit/widgets/lineedit.h"

namespace views
{
bool shows_image_background(const vel::view_host& w)
{
    // background_ratio divides by the width of image_result, so it relies on the emptiness test
    // here.
    return w.current_view_mode() == vel::view_mode::composite && w.main_view() != nullptr &&
           vel::is_image_background(w.working_pipeline().editing.background()) && !w.working_pipeline().image_background.empty() &&
           !w.working_pipeline().image_result.empty();
}

double background_ratio(const vel::view_host& w)
{
    if (!shows_image_background(w))
        return 1;
    // The casts keep the fraction: a background 3000 wide over a result 2000 wide gives 1.5, where
    // integer division would give 1.
    return static_cast<float>(w.working_pipeline().image_background.width()) /
           static_cast<float>(w.working_pipeline().image_result.width());
}

double scene_per_photo(const vel::view_host& w)
{
    const scene_image* item = w.photo_item(false);
    if (!shows_image_background(w) || item == nullptr)
        return 1;
    return background_ratio(w) * w.working_pipeline().editing.photo_scale();
}

QPointF photo_position(const vel::view_host& w, QPointF scene)
{
    const scene_image* item = w.photo_item(false);
    if (!shows_image_background(w) || item == nullptr)
        return scene;
    const double k = background_ratio(w);
    const double s = w.working_pipeline().editing.photo_scale();
    const QPointF shift(item->committed_shift_x, item->committed_shift_y);
    // The shift is in scene pixels, so it comes off before the scaling is undone: with shift 100,
    // ratio 1.5 and scale 2, scene x 400 becomes 100.
    return (scene - shift) / k / s;
}

QPointF scene_position(const vel::view_host& w, QPointF photo)
{
    const scene_image* item = w.photo_item(false);
    if (!shows_image_background(w) || item == nullptr)
        return photo;
    const QPointF shift(item->committed_shift_x, item->committed_shift_y);
    return photo * scene_per_photo(w) + shift;
}

int core_radius(const zev_graphics_view& view, const vel::view_host& w)
{
    const scene_image* item = w.photo_item(false);
    // Taking the difference of two mapped points cancels the scroll position. At zoom 2 the 40
    // view pixels span 20 scene pixels, which gives a radius of 10.
    double width = view.mapToScene(QPoint(20, 0)).x() - view.mapToScene(QPoint(-20, 0)).x();
    if (shows_image_background(w) && item != nullptr)
        width = width / w.working_pipeline().editing.photo_scale() / background_ratio(w);
    return static_cast<int>(width * 0.5);
}

float brush_smoothness(const vel::view_host& w)
{
    return w.working_pipeline().editing.brush_smoothness();
}

vel::mask_tool checked_tool(const vel::view_host& w)
{
    return w.working_pipeline().editing.mask_tool();
}

bool brush_tool_active(const vel::view_host& w)
{
    return vel::is_brush(checked_tool(w));
}

bool polygon_tool_active(const vel::view_host& w)
{
    return vel::is_polygon(checked_tool(w));
}

bool mask_tool_active(const vel::view_host& w)
{
    return brush_tool_active(w) || polygon_tool_active(w);
}

unsigned char brush_value(const vel::view_host& w)
{
    switch (checked_tool(w))
    {
    case vel::mask_tool::white_brush:
        return 255;
    case vel::mask_tool::eraser:
        return 127;
    // The black brush shares 0 with the tools that are not brushes, so 0 does not show that a
    // brush is active.
    default:
        return 0;
    }
}
}  // namespace views
