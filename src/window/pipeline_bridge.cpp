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
    emit view_mode_asked(controls.view_mode);
    // The output composition's settings, written by the settings dialog.
    controls.output.fill_transparent_with_white = read_setting(settings, vel::setting::fill_transparent_with_white);
    controls.output.append_background_name = read_setting(settings, vel::setting::settings_append_background_name);
    controls.allow_hd_mode_toggle = config && config->allow_hd_mode_toggle;
    controls.use_hd_mode = read_setting(settings, vel::setting::use_hd_mode_for_bgr_when_available);
}

vel::view_mode vel::pipeline_hosting::shown_view_mode() const
{
    vel::view_mode mode = vel::view_mode::photo;
    emit view_mode_asked(mode);
    return mode;
}

// ---- what the pipeline asks of the window ----

double vel::pipeline_hosting::main_view_photo_scale() const
{
    double scale = 1.0;
    emit main_view_photo_scale_asked(scale);
    return scale;
}

QPointF vel::pipeline_hosting::main_view_to_photo(QPoint position) const
{
    QPointF photo(position);
    emit main_view_to_photo_asked(position, photo);
    return photo;
}

QPoint vel::pipeline_hosting::main_view_from_global(QPoint global) const
{
    QPoint position = global;
    emit main_view_from_global_asked(global, position);
    return position;
}

QSize vel::pipeline_hosting::main_view_size() const
{
    QSize size;
    emit main_view_size_asked(size);
    return size;
}

void vel::pipeline_hosting::update_keep_size_label()
{
    emit keep_size_label_update_asked();
}

void vel::pipeline_hosting::commit_image_shift()
{
    emit image_shift_commit_asked();
}

void vel::pipeline_hosting::save_settings()
{
    settings.save_settings();
}

void vel::pipeline_hosting::update_external_image(const vel::view_image& composed, vel::view_image& output)
{
    emit external_image_update_asked(composed, output);
}

void vel::pipeline_hosting::set_view_scene_rects(const QRectF& rect)
{
    emit view_scene_rects_asked(rect);
}

void vel::pipeline_hosting::fit_navigation_to_photo()
{
    emit navigation_fit_asked();
}

void vel::pipeline_hosting::repaint_output_view()
{
    emit output_view_repaint_asked();
}

void vel::pipeline_hosting::repaint_external_image()
{
    emit external_image_repaint_asked();
}

void vel::pipeline_hosting::repaint_views()
{
    emit views_repaint_asked();
}

void vel::pipeline_hosting::result_pixels_changed(qint64 key_before, QRect region)
{
    emit result_pixels_changed_told(key_before, region);
}

void vel::pipeline_hosting::repaint_thumbnails()
{
    emit thumbnails_repaint_asked();
}

void vel::pipeline_hosting::set_ai_progress(int percent)
{
    emit ai_progress_told(percent);
}

void vel::pipeline_hosting::repaint_main_view()
{
    emit main_view_repaint_asked();
}

void vel::pipeline_hosting::update_optimizer_histogram()
{
    emit optimizer_histogram_update_asked();
}
