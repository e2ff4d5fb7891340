// The thumbnail strip below the views: the photo browser's side of it.
#include "src/document/photo_browser.h"

#include "src/document/operation_guard.h"
#include "src/document/output_saver.h"
#include "src/document/side_file_keeper.h"
#include "src/document/thumbnail_strip_view.h"
#include "src/pipeline/editing_state.h"
#include "src/settings/settings_keeper.h"
#include "src/settings/settings_keys.h"
#include "toolkit/core/timer.h"

void vel::photo_browser::update_thumbnails()
{
    zev::timer timer("update_thumbnails");
    vel::thumbnail_strip_view* const thumbnail_strip = host.thumbnail_strip_widget();
    if (thumbnail_strip == nullptr)
        return;
    const QString current = editing.photo_path();
    // Hidden photos take part only when the current photo is one of them.
    const bool current_hidden = current.mid(current.lastIndexOf(QLatin1Char('/')) + 1).startsWith(QLatin1Char('.'));
    thumbnail_strip->show_folder(photo_dir, current_hidden, current);
    services.repaint_views();
    emit announce.thumbnail_strip_changed();
}

void vel::photo_browser::scroll_to_current_thumbnail()
{
    if (vel::thumbnail_strip_view* const thumbnail_strip = host.thumbnail_strip_widget())
        thumbnail_strip->scroll_to_photo(editing.photo_path());
}

void vel::photo_browser::repaint_thumbnails()
{
    if (vel::thumbnail_strip_view* const thumbnail_strip = host.thumbnail_strip_widget())
        thumbnail_strip->repaint_tiles();
}

void vel::photo_browser::open_photo_from_strip(const QString& photo_path)
{
    // Nothing of the current photo is saved when its load would be refused.
    if (operations.refuses(vel::operation_request::open_photo_from_strip))
        return;
    zev::timer timer("clicked thumbnail");
    // Cancel in the side file's box: the current photo stays, edits and all.
    if (!brushes.save_before_leaving().may_leave())
        return;
    timer.checkpoint("save_brush");
    if (!read_setting(stored, vel::setting::auto_save_only_when_loading))
        outputs.auto_save();
    // The path is the strip's: a copy outlives a rebuild during the load.
    const QString path = photo_path;
    load_photo(path, vel::photo_load::update_images | vel::photo_load::with_brush);
}
