// What the header bar's and the navigation panel's buttons ask of the window.
#pragma once

namespace vel
{
enum class window_command
{
    reset_all_values,        // every value back to its default, asking about the side files
    open_settings,           // the settings dialog
    remove_photo,            // the photo and its output deleted, after asking
    save_photo,              // the photo's output saved
    save_folder,             // every photo of the folder saved with the current settings
    toggle_external_view,
    recompute_bounding_box,  // the subject's box searched anew over the whole photo
    fit_views,               // the main view fitted to what it shows
};
}  // namespace vel
