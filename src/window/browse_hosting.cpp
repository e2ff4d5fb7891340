// The main window's side of the photo browser's seam: what opening,
// stepping and deleting photos ask of the window's panels, views, image
// buffer and screen profile.
#include "src/window/browse_hosting.h"

#include <QStatusBar>

#include "src/window/main_window.h"

void vel::browse_hosting::buffer_current_photo()
{
    images_buffer.store(pipeline.image_input, editing.loaded_photo_path(), editing.loaded_photo_identity(),
                        vel::image_buffer::photo);
}

vel::photo_image vel::browse_hosting::find_buffered_photo(const QString& path, const vel::file_identity& now,
                                                          vel::picture_identity& identity)
{
    return images_buffer.find(path, now, identity, vel::image_buffer::photo);
}

bool vel::browse_hosting::buffers_photo(const QString& path) const
{
    return images_buffer.holds(path, vel::image_buffer::photo);
}

void vel::browse_hosting::make_current_photo(vel::photo_image&& incoming, const QString& path,
                                             const vel::picture_identity& identity)
{
    QString outgoing_path = editing.loaded_photo_path();
    vel::picture_identity outgoing_identity = editing.loaded_photo_identity();
    images_buffer.replace_current_photo(pipeline.image_input, outgoing_path, outgoing_identity, std::move(incoming),
                                        path, identity);
    editing.set_loaded_photo_identity(identity);
    pipeline.note_photo_loaded(path);
    ++viewing.photo_load_count;
    // The status line says, for as long as it is shown, why nothing is
    // written for a photo whose bytes could not be pinned.
    // The status line is made only when there is something to say: a window
    // without one keeps its whole height for the views.
    const QString refused = photo_file.writes_refused_why(path);
    if (!refused.isEmpty())
    {
        photo_file.unpinned_status =
            QCoreApplication::translate("MainWindow", "Edits and outputs of \"%1\" are not written to disk: %2.")
                .arg(path, refused);
        vel::status_line(window)->showMessage(photo_file.unpinned_status);
    }
    else if (!photo_file.unpinned_status.isEmpty())
    {
        QStatusBar* status = vel::status_line(window);
        if (status->currentMessage() == photo_file.unpinned_status)
            status->clearMessage();
        photo_file.unpinned_status.clear();
    }
}

void vel::browse_hosting::aim_at_screen(vel::photo_image& image)
{
    screens.aim_at_screen(image);
}

void vel::browse_hosting::update_colour_tables()
{
    screens.calculate_icc_profile_lut();
    screens.update_monitor_lut();
}

void vel::browse_hosting::restore_view_if_owed()
{
    if (viewing.start_view_owed)
        viewing.restore_view();
}

void vel::browse_hosting::click_composite_view_later(vel::header_bar& header, bool composed)
{
    if (!header.built())
        return;
    // The switch need not compose again what this load has just composed
    // for the composite view; from another view it composes its own.
    if (composed && viewing.view_mode == vel::view_mode::composite)
        ++viewing.composite_updates_to_skip;
    header.click_view_mode_later(vel::view_mode::composite);
}

void vel::browse_hosting::leave_single_image_views(bool update)
{
    if (viewing.view_mode > vel::view_mode::background)
        return;
    viewing.show_mode_on_button(vel::view_mode::composite);
    if (update)
        services.update_images(false);
    services.repaint_views();
    screens.refit_external_view();
    window.repaint();
}

vel::thumbnail_strip_view* vel::browse_hosting::thumbnail_strip_widget()
{
    return thumbnail_strip;
}
