// The window's side of the mask pipeline: what the window adds to the
// control snapshot the pipeline builds, the entry points that call the
// pipeline, and what the pipeline asks of the window.
#include "src/window/pipeline_hosting.h"

#include "src/settings/settings_keys.h"
#include "src/window/application_config.h"
#include "src/window/main_window.h"

#include "src/views/view_geometry.h"
#include "src/views/zev_graphics_view.h"

// Empty until someone assigns it; calling it while empty would throw, so test it first.
std::function<void(const vel::update_images_parameters*, bool)> MainWindow::update_observer;

// Only addresses are kept, so the rooms must stay alive until forget_later_rooms() clears them.
// The braces fill later_rooms by position: keep them in the order of its fields.
void vel::pipeline_hosting::read_later_rooms(const vel::view_keeper& viewing, vel::side_file_keeper& side_files,
                                             const vel::output_saver& outputs, vel::screen_colours& screens)
{
    read_later_rooms_at({&viewing, &side_files, &outputs, &screens});
}

void vel::pipeline_hosting::add_window_controls(vel::pipeline_controls& controls) const
{
    controls.view_mode = shown_view_mode();
    // The output composition's settings, written by the settings dialog.
    controls.output.fill_transparent_with_white = read_setting(settings, vel::setting::fill_transparent_with_white);
    controls.output.append_background_name = read_setting(settings, vel::setting::settings_append_background_name);
    // The configuration may be null, which leaves the toggle off. The member refers to the owner's
    // pointer, so a configuration set after construction is seen here.
    controls.allow_hd_mode_toggle = config && config->allow_hd_mode_toggle;
    controls.use_hd_mode = read_setting(settings, vel::setting::use_hd_mode_for_bgr_when_available);
}

vel::view_mode vel::pipeline_hosting::shown_view_mode() const
{
    return later.viewing != nullptr ? later.viewing->view_mode : vel::view_mode::photo;
}

// ---- what the pipeline reads of the main view ----

zev_graphics_view* vel::pipeline_hosting::main_view() const
{
    return later.viewing != nullptr ? later.viewing->view_main : nullptr;
}

// Screen pixels per photo pixel: the view's zoom times the scene units a photo pixel takes. A zoom
// of 0.5 with 2 scene units per photo pixel gives 1.0, which is also the answer without a view.
double vel::pipeline_hosting::main_view_photo_scale() const
{
    zev_graphics_view* const view = main_view();
    // A view that is not null implies that later.viewing is set, since main_view() reads it from
    // there; this is why it is dereferenced without a test of its own.
    return view != nullptr ? view->transform().m11() * views::scene_per_photo(*later.viewing) : 1.0;
}

// Goes from view pixels to the scene and from there to the photo. Without a view the position
// comes back unchanged.
QPointF vel::pipeline_hosting::main_view_to_photo(QPoint position) const
{
    zev_graphics_view* const view = main_view();
    return view != nullptr ? views::photo_position(*later.viewing, view->mapToScene(position)) : QPointF(position);
}

QPoint vel::pipeline_hosting::main_view_from_global(QPoint global) const
{
    zev_graphics_view* const view = main_view();
    return view != nullptr ? view->mapFromGlobal(global) : global;
}

QSize vel::pipeline_hosting::main_view_size() const
{
    zev_graphics_view* const view = main_view();
    // QSize() is -1 by -1, not 0 by 0: callers should test isEmpty() rather than compare with
    // zero.
    return view != nullptr ? view->size() : QSize();
}

void vel::pipeline_hosting::update_keep_size_label()
{
    // As with the other signals emitted here, nothing happens while no slot is connected.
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
    // Before the rooms are handed over, output stays exactly as the caller passed it.
    if (later.screens != nullptr)
        later.screens->update_external_image(composed, output);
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
    // Key and region are passed on unchecked, so an empty region is announced too.
    emit result_pixels_changed_told(key_before, region);
}

void vel::pipeline_hosting::repaint_thumbnails()
{
    emit thumbnails_repaint_asked();
}

void vel::pipeline_hosting::set_ai_progress(int percent)
{
    // The value is not clamped to 0 to 100 here.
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
