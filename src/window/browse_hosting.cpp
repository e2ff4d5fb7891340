// The main window's side of the photo browser's seam: what opening,
// stepping and deleting photos ask of the window's panels, views, image
// buffer and screen profile.
#include "src/window/main_window.h"

void MainWindow::clear_photo_field()
{
    photo.clear_open_field();
}

bool MainWindow::ignore_orientation_ticked() const
{
    return photo.ignore_orientation_ticked();
}

void MainWindow::set_auto_save_ticked(bool ticked)
{
    photo.set_auto_save_ticked(ticked);
}

void MainWindow::reset_photo_placement()
{
    photo.reset_photo_placement();
}

void MainWindow::reset_background_faders()
{
    background.reset_faders();
}

void MainWindow::show_background_image_type()
{
    background.show_image_type();
}

void MainWindow::click_image_type_later(int delay_ms)
{
    background.click_image_type_later(delay_ms);
}

void MainWindow::buffer_current_photo()
{
    images_buffer.store(pipeline.image_input, pipeline.current_photo_path, shown.image_input_identity,
                        vel::image_buffer::photo);
}

vel::photo_image MainWindow::find_buffered_photo(const QString& path, vel::picture_identity& identity)
{
    return images_buffer.find(path, identity, vel::image_buffer::photo);
}

void MainWindow::make_current_photo(vel::photo_image&& incoming, const QString& path,
                                    const vel::picture_identity& identity)
{
    images_buffer.replace_current_photo(pipeline.image_input, pipeline.current_photo_path, shown.image_input_identity,
                                        std::move(incoming), path, identity);
    pipeline.note_photo_loaded(path);
    ++viewing.photo_load_count;
}

void MainWindow::aim_at_screen(vel::photo_image& image)
{
    screens.aim_at_screen(image);
}

void MainWindow::update_colour_tables()
{
    screens.calculate_icc_profile_lut();
    screens.update_monitor_lut();
}

void MainWindow::place_optimizer_midrange()
{
    mask.place_optimizer_midrange();
}

void MainWindow::restore_view_if_owed()
{
    if (viewing.start_view_owed)
        viewing.restore_view();
}

void MainWindow::click_composite_view_later(bool composed)
{
    if (!header.built())
        return;
    // The switch need not compose again what this load has just composed
    // for the composite view; from another view it composes its own.
    if (composed && viewing.view_mode == vel::view_mode::composite)
        ++viewing.composite_updates_to_skip;
    header.click_view_mode_later(vel::view_mode::composite);
}

void MainWindow::leave_single_image_views(bool update)
{
    if (viewing.view_mode > vel::view_mode::background)
        return;
    viewing.show_mode_on_button(vel::view_mode::composite);
    if (update)
        update_images(false);
    repaint_views();
    repaint_and_fit_external_view();
    repaint();
}

void MainWindow::click_fit_later()
{
    navigation.click_fit_later();
}

void MainWindow::fit_navigator_to_items()
{
    navigation.fit_navigator_to_items();
}
