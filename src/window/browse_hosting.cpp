// The main window's side of the photo browser's seam: what opening,
// stepping and deleting photos ask of the window's panels, views, image
// buffer and screen profile.
#include "src/window/browse_hosting.h"

#include <QStatusBar>

#include "src/window/main_window.h"

void vel::browse_hosting::send_action_done(const QString& name)
{
    window.remote.send_action_done(name);
}

void vel::browse_hosting::update_output_file_name()
{
    window.update_output_file_name();
}

void vel::browse_hosting::take_brought_lut_intensity()
{
    window.photo.take_brought_lut_intensity();
}

void vel::browse_hosting::reset_photo_placement()
{
    window.photo.reset_photo_placement();
}

void vel::browse_hosting::reset_background_faders()
{
    window.background.reset_faders();
}

void vel::browse_hosting::show_background_image_type()
{
    window.background.show_image_type();
}

void vel::browse_hosting::select_image_type_later(int delay_ms)
{
    window.background.select_image_type_later(delay_ms);
}

void vel::browse_hosting::buffer_current_photo()
{
    window.images_buffer.store(window.pipeline.image_input, window.editing.loaded_photo_path(),
                               window.editing.loaded_photo_identity(), vel::image_buffer::photo);
}

vel::photo_image vel::browse_hosting::find_buffered_photo(const QString& path, const vel::file_identity& now,
                                                          vel::picture_identity& identity)
{
    return window.images_buffer.find(path, now, identity, vel::image_buffer::photo);
}

bool vel::browse_hosting::buffers_photo(const QString& path) const
{
    return window.images_buffer.holds(path, vel::image_buffer::photo);
}

void vel::browse_hosting::make_current_photo(vel::photo_image&& incoming, const QString& path,
                                             const vel::picture_identity& identity)
{
    QString outgoing_path = window.editing.loaded_photo_path();
    vel::picture_identity outgoing_identity = window.editing.loaded_photo_identity();
    window.images_buffer.replace_current_photo(window.pipeline.image_input, outgoing_path, outgoing_identity,
                                               std::move(incoming), path, identity);
    window.editing.set_loaded_photo_identity(identity);
    window.pipeline.note_photo_loaded(path);
    ++window.viewing.photo_load_count;
    // The status line says, for as long as it is shown, why nothing is
    // written for a photo whose bytes could not be pinned.
    // The status line is made only when there is something to say: a window
    // without one keeps its whole height for the views.
    const QString refused = window.shown.writes_refused_why(path);
    if (!refused.isEmpty())
    {
        window.shown.unpinned_status =
            QCoreApplication::translate("MainWindow", "Edits and outputs of \"%1\" are not written to disk: %2.")
                .arg(path, refused);
        window.status_line()->showMessage(window.shown.unpinned_status);
    }
    else if (!window.shown.unpinned_status.isEmpty())
    {
        QStatusBar* status = window.status_line();
        if (status->currentMessage() == window.shown.unpinned_status)
            status->clearMessage();
        window.shown.unpinned_status.clear();
    }
}

void vel::browse_hosting::aim_at_screen(vel::photo_image& image)
{
    window.screens.aim_at_screen(image);
}

void vel::browse_hosting::update_colour_tables()
{
    window.screens.calculate_icc_profile_lut();
    window.screens.update_monitor_lut();
}

void vel::browse_hosting::update_optimizer_histogram()
{
    window.update_optimizer_histogram();
}

void vel::browse_hosting::place_optimizer_midrange()
{
    window.mask.place_optimizer_midrange();
}

void vel::browse_hosting::commit_image_shift()
{
    window.viewing.commit_image_shift();
}

void vel::browse_hosting::restore_view_if_owed()
{
    if (window.viewing.start_view_owed)
        window.viewing.restore_view();
}

void vel::browse_hosting::click_composite_view_later(bool composed)
{
    if (!window.header.built())
        return;
    // The switch need not compose again what this load has just composed
    // for the composite view; from another view it composes its own.
    if (composed && window.viewing.view_mode == vel::view_mode::composite)
        ++window.viewing.composite_updates_to_skip;
    window.header.click_view_mode_later(vel::view_mode::composite);
}

void vel::browse_hosting::leave_single_image_views(bool update)
{
    if (window.viewing.view_mode > vel::view_mode::background)
        return;
    window.viewing.show_mode_on_button(vel::view_mode::composite);
    if (update)
        window.update_images(false);
    window.repaint_views();
    window.screens.refit_external_view();
    window.repaint();
}

void vel::browse_hosting::click_fit_later()
{
    window.navigation.click_fit_later();
}

void vel::browse_hosting::fit_navigator_to_items()
{
    window.navigation.fit_navigator_to_items();
}

void vel::browse_hosting::repaint_and_fit_external_view()
{
    window.screens.refit_external_view();
}

void vel::browse_hosting::update_window()
{
    window.update();
}

vel::thumbnail_strip_view* vel::browse_hosting::thumbnail_strip_widget()
{
    return window.thumbnail_strip;
}
