// The view keeper's own steps that are neither a switch nor the zoom: the
// stored view at start, the repaint under the pointer, and what the image
// views ask of it that the window and its panels answer.
#include "src/window/view_keeper.h"

#include "src/document/window_services.h"
#include "src/settings/settings_keeper.h"
#include "src/window/screen_colours.h"

#include <cmath>

#include "src/pipeline/editing_state.h"
#include "src/pipeline/mask_pipeline.h"
#include "src/settings/settings_keys.h"
#include "src/views/view_zoom_rules.h"
#include "src/views/zev_graphics_view.h"

namespace vel
{
view_keeper_host::~view_keeper_host() = default;

view_keeper::view_keeper(view_keeper_host& host, window_services& services, settings_keeper& settings,
                         mask_pipeline& pipeline, screen_colours& screens, tool_controls& tool_set)
    : host(host), services(services), settings(settings), pipeline(pipeline), screens(screens), tool_set(tool_set)
{
}

void view_keeper::restore_view()
{
    view_restored = true;
    if (view_main == nullptr)
        return;
    // Without a photo there is nothing to fit or to centre on: a fit would end
    // at the zoom limit. The first photo that arrives takes the view instead.
    start_view_owed = pipeline.image_input_rotated.empty();
    if (start_view_owed)
        return;
    const float zoom = read_setting(settings, setting::view_zoom);
    // A zoom below the photo's limit or at the largest one (where a fit of
    // a view without its image ends) does not show the photo: it is fitted.
    const double lowest = views::minimum_zoom(*this, pipeline.editing.background());
    const bool shows_photo = zoom >= lowest * (1 - 1e-6) && zoom < views::maximum_zoom;
    if (zoom != 1.0f && shows_photo)
    {
        // The scene rectangles follow the photo first, so that the centre
        // can be reached.
        fit_views(false);
        set_zoom(zoom * 100);
    }
    else
        fit_views(true);
    if (!shows_photo)
        return;
    const QPointF center = read_setting(settings, setting::view_center);
    if (std::abs(center.x()) > 1e-12 || std::abs(center.y()) > 1e-12)
        view_main->centerOn(center);
}

void view_keeper::repaint_main_view_under_pointer()
{
    if (view_main != nullptr && view_main->underMouse())
        view_main->viewport()->update();
}

// ---- vel::view_host: what the window and its panels answer ----

QWidget* view_keeper::window_widget()
{
    return services.window_widget();
}

QSettings& view_keeper::settings_store()
{
    return settings.settings;
}

void view_keeper::save_settings()
{
    settings.save_settings();
}

scene_image* view_keeper::photo_item(bool external) const
{
    return external ? screens.external_item() : scene_image_main;
}

zev_graphics_view_navigation* view_keeper::navigator_view() const
{
    return navigator.view;
}

zev_graphics_view_external* view_keeper::external_view() const
{
    return screens.external_view();
}

void view_keeper::update_images(bool fast_mode)
{
    services.update_images(fast_mode);
}

void view_keeper::update_images(std::unique_ptr<update_images_parameters>& params, bool fast_mode)
{
    services.update_images(params, fast_mode);
}

bool view_keeper::handle_polygon_press(QPoint view_position, Qt::MouseButton button)
{
    return host.handle_polygon_press(view_position, button);
}

int view_keeper::polygon_vertex_radius(bool selected) const
{
    return selected ? vertex_radius_selected : vertex_radius;
}
}  // namespace vel
