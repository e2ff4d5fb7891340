// The main window's side of remote mode's seam: what the partner's commands
// ask of the window beyond its keepers.
#include "src/window/remote_hosting.h"

#include "src/window/main_window.h"

void vel::remote_hosting::auto_ai_mask_changed()
{
    window.mask.auto_ai_mask_changed();
}

void vel::remote_hosting::open_partner_photo(const QString& path)
{
    const vel::photo_browser::unasked_reads unasked(window.browsing);
    window.browsing.load_photo(path, true, true, true, false);
}

void vel::remote_hosting::request_automatic_ai()
{
    if (window.ai.mask_request)
        window.ai.mask_request();
}

void vel::remote_hosting::set_export_location(const QString& folder)
{
    window.set_export_location(folder);
}

void vel::remote_hosting::save_whole_folder()
{
    window.slot_save_folder();
}

void vel::remote_hosting::close_for_partner()
{
    window.close_unattended(MainWindow::close_origin::partner);
}
