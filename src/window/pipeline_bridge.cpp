// The window's side of the mask pipeline: what the window adds to the
// control snapshot the pipeline builds, the entry points that call the
// pipeline, and what the pipeline asks of the window.
#include "src/window/pipeline_hosting.h"

#include "src/settings/settings_keys.h"
#include "src/window/application_config.h"
#include "src/window/main_window.h"

#include "src/views/view_geometry.h"
#include "src/views/zev_graphics_view.h"

std::function<void(const vel::update_images_parameters*, bool)> MainWindow::update_observer;

void vel::pipeline_hosting::add_window_controls(vel::pipeline_controls& controls) const
{
    controls.view_mode = later->viewing.view_mode;
    // The output composition's settings, written by the settings dialog.
    controls.output.fill_transparent_with_white = read_setting(stored, vel::setting::fill_transparent_with_white);
    controls.output.append_background_name = read_setting(stored, vel::setting::settings_append_background_name);
    controls.allow_hd_mode_toggle = config && config->allow_hd_mode_toggle;
    controls.use_hd_mode = read_setting(stored, vel::setting::use_hd_mode_for_bgr_when_available);
}

vel::view_mode vel::pipeline_hosting::shown_view_mode() const
{
    return later->viewing.view_mode;
}

bool MainWindow::handle_polygon_press(QPoint view_position, Qt::MouseButton button)
{
    return pipeline.handle_polygon_press(view_position, button);
}

// ---- what the pipeline asks of the window ----

double vel::pipeline_hosting::main_view_photo_scale() const
{
    return later->viewing.view_main != nullptr
               ? later->viewing.view_main->transform().m11() * views::scene_per_photo(later->viewing)
               : 1.0;
}

QPointF vel::pipeline_hosting::main_view_to_photo(QPoint position) const
{
    return later->viewing.view_main != nullptr
               ? views::photo_position(later->viewing, later->viewing.view_main->mapToScene(position))
               : QPointF(position);
}

QPoint vel::pipeline_hosting::main_view_from_global(QPoint global) const
{
    return later->viewing.view_main != nullptr ? later->viewing.view_main->mapFromGlobal(global) : global;
}

QSize vel::pipeline_hosting::main_view_size() const
{
    return later->viewing.view_main != nullptr ? later->viewing.view_main->size() : QSize();
}

void vel::pipeline_hosting::update_keep_size_label()
{
    later->saving.update_keep_size_label();
}

void vel::pipeline_hosting::commit_image_shift()
{
    later->viewing.commit_image_shift();
}

void vel::pipeline_hosting::save_settings()
{
    stored.save_settings();
}

void vel::pipeline_hosting::update_external_image(const vel::view_image& composed, vel::view_image& output)
{
    later->screens.update_external_image(composed, output);
}

void vel::pipeline_hosting::set_view_scene_rects(const QRectF& rect)
{
    later->viewing.set_view_scene_rects(rect);
}

void vel::pipeline_hosting::fit_navigation_to_photo()
{
    later->viewing.fit_navigation_to_photo();
}

void vel::pipeline_hosting::repaint_output_view()
{
    later->viewing.repaint_output_view();
}

void vel::pipeline_hosting::repaint_external_image()
{
    later->screens.repaint_external_image();
}

void vel::pipeline_hosting::repaint_views()
{
    later->services.repaint_views();
}

void vel::pipeline_hosting::result_pixels_changed(qint64 key_before, QRect region)
{
    later->viewing.result_pixels_changed(key_before, region);
}

void vel::pipeline_hosting::repaint_thumbnails()
{
    later->browsing.repaint_thumbnails();
}

void vel::pipeline_hosting::set_ai_progress(int percent)
{
    later->mask.set_ai_progress(percent);
}

void vel::pipeline_hosting::repaint_main_view()
{
    later->services.repaint_main_view();
}

void vel::pipeline_hosting::update_optimizer_histogram()
{
    later->mask.show_ai_mask_histogram();
}
