// The thumbnail strip below the views: the window's side of it.
#include "src/window/main_window.h"

#include "src/document/thumbnail_strip_view.h"
#include "toolkit/core/timer.h"

void MainWindow::update_thumbnails()
{
    zev::timer timer("update_thumbnails");
    if (thumbnail_strip == nullptr)
        return;
    const QString current = photo_field_text();
    // Hidden photos take part only when the current photo is one of them.
    const bool current_hidden = current.mid(current.lastIndexOf(QLatin1Char('/')) + 1).startsWith(QLatin1Char('.'));
    thumbnail_strip->show_folder(photo_dir, current_hidden, current);
    repaint_views();
    repaint_and_fit_external_view();
    update();
}

void MainWindow::scroll_to_current_thumbnail()
{
    if (thumbnail_strip != nullptr)
        thumbnail_strip->scroll_to_photo(photo_field_text());
}

void MainWindow::repaint_thumbnails()
{
    if (thumbnail_strip != nullptr)
        thumbnail_strip->repaint_tiles();
}

void MainWindow::open_photo_from_strip(const QString& photo_path)
{
    // Nothing of the current photo is saved when its load would be refused.
    if (operations.refuses(vel::operation_request::open_photo_from_strip))
        return;
    zev::timer timer("clicked thumbnail");
    // Cancel in the side file's box: the current photo stays, edits and all.
    if (!brushes.save_brush_or_ask())
        return;
    timer.checkpoint("save_brush");
    if (!stored_setting(QStringLiteral("auto_save_only_when_loading")).toBool())
        outputs.auto_save();
    // The path is the strip's: a copy outlives a rebuild during the load.
    const QString path = photo_path;
    load_photo(path, true, true, true, false);
}
