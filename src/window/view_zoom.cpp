// The main view's zoom, which the editing state holds and the navigation
// panel, the keys, the views and the stored settings set, and the subject's
// box, which the navigation panel asks for.
#include "src/window/view_keeper.h"

#include "src/document/window_services.h"
#include "src/settings/settings_keeper.h"
#include "src/window/screen_colours.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "src/pipeline/editing_state.h"
#include "src/pipeline/mask_pipeline.h"
#include "src/views/zev_graphics_view.h"

namespace
{
// The zoom box's steps in percent.
constexpr float zoom_steps[] = {1, 2, 5, 10, 25, 50, 100, 150, 200, 500, 1000};
}  // namespace

void vel::view_keeper::set_zoom(float percent)
{
    if (std::isnan(percent) || percent <= 0.01f || percent > 10000)
        percent = 100;
    if (view_main == nullptr)
        return;
    pipeline.editing.set_zoom(percent / 100.0);
    // Taken also when the state held the zoom already.
    take_zoom();
}

void vel::view_keeper::take_zoom()
{
    if (view_main == nullptr)
        return;
    const QTransform t = view_main->transform();
    const double scale = pipeline.editing.zoom();
    if (t.m11() == scale && t.m22() == scale)
        return;
    view_main->setTransform(QTransform(scale, t.m12(), t.m13(), t.m21(), scale, t.m23(), t.m31(), t.m32(), t.m33()));
}

void vel::view_keeper::report_zoom()
{
    if (view_main != nullptr)
        pipeline.editing.set_zoom(view_main->transform().m11());
}

void vel::view_keeper::zoom_step(bool zoom_in)
{
    if (view_main == nullptr)
        return;
    const float zoom = static_cast<float>(view_main->transform().m11() * 100);
    const float threshold = zoom_in ? zoom + 0.1f : zoom - 0.1f;
    const float* first = std::begin(zoom_steps);
    const float* above = std::find_if(first, std::end(zoom_steps), [threshold](float step) { return step > threshold; });
    if (above == std::end(zoom_steps))
        return;
    if (zoom_in)
        set_zoom(*above);
    else
        set_zoom(above == first ? *first : *(above - 1));
}

void vel::view_keeper::recompute_bounding_box()
{
    pipeline.rect_border = QRect(
        QPoint(0, 0), QPoint(pipeline.image_input_rotated.width() - 1, pipeline.image_input_rotated.height() - 1));
    host.border_shrink(false, false);
    services.update_images(false);
}
