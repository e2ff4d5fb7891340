// The main window's side of remote mode's seam: what the partner's commands
// ask of the window beyond its keepers.
#include "src/window/remote_hosting.h"

#include "src/document/photo_browser.h"
#include "src/window/ai_requester.h"
#include "src/window/mask_panel.h"
#include "src/window/save_panel.h"

void vel::remote_hosting::auto_ai_mask_changed()
{
    mask.auto_ai_mask_changed();
}

void vel::remote_hosting::open_partner_photo(const QString& path)
{
    const vel::photo_browser::unasked_reads unasked(browsing);
    browsing.load_photo(path, vel::photo_load::update_images | vel::photo_load::with_brush);
}

void vel::remote_hosting::request_automatic_ai()
{
    if (ai.mask_request)
        ai.mask_request();
}

void vel::remote_hosting::set_export_location(const QString& folder)
{
    saving.set_export_location(folder);
}

void vel::remote_hosting::save_whole_folder()
{
    save_folder();
}

void vel::remote_hosting::close_for_partner()
{
    close();
}
