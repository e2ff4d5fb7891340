// The window's side of the header bar's and the navigation panel's buttons.
#include "src/window/main_window.h"

void MainWindow::run_window_command(window_command command)
{
    switch (command)
    {
    case window_command::reset_all_values:
        reset_all_values();
        break;
    case window_command::open_settings:
        open_settings_dialog();
        break;
    case window_command::remove_photo:
        slot_remove_single();
        break;
    case window_command::save_photo:
        slot_save_single();
        break;
    case window_command::save_folder:
        process_folder();
        break;
    case window_command::toggle_external_view:
        screens.toggle_external_view();
        break;
    case window_command::recompute_bounding_box:
        viewing.recompute_bounding_box();
        break;
    case window_command::fit_views:
        viewing.fit_views(true);
        break;
    }
}
