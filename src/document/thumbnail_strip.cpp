// The thumbnail strip below the views: one tile per photo of the folder.
#include "src/window/main_window.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLayoutItem>
#include <QScrollArea>
#include <QTimer>

#include "src/document/folder_listing.h"
#include "src/document/side_file.h"
#include "src/document/widget_thumbnail.h"
#include "toolkit/core/timer.h"

void MainWindow::update_thumbnails()
{
    zev::timer timer("update_thumbnails");
    folder_photo_files.clear();
    folder_mask_files.clear();
    const QString current = photo_field_text();
    const bool current_hidden = current.mid(current.lastIndexOf(QLatin1Char('/')) + 1).startsWith(QLatin1Char('.'));
    if (!photo_dir.isEmpty())
        for (const QString& file : vel::list_photo_files(photo_dir))
            if (current_hidden || !QFileInfo(file).fileName().startsWith(QLatin1Char('.')))
                folder_photo_files.insert(file);
    if (layout_thumbnails == nullptr || scroll_thumbnails == nullptr)
        return;

    while (QLayoutItem* item = layout_thumbnails->takeAt(0))
    {
        if (QWidget* tile = item->widget())
        {
            tile->hide();
            tile->deleteLater();
        }
        delete item;
    }
    repaint_views();
    repaint_and_fit_external_view();
    update();

    // Photo and mask path are the same file here; the set is already in
    // code-unit order.
    QWidget* strip = scroll_thumbnails->widget();
    for (const QString& file : folder_photo_files)
        layout_thumbnails->addWidget(new widget_thumbnail(file, file, strip));
    QTimer::singleShot(1, this, [this] { scroll_to_current_thumbnail(); });
}

void MainWindow::scroll_to_current_thumbnail()
{
    if (layout_thumbnails == nullptr || scroll_thumbnails == nullptr)
        return;
    const QString current = photo_field_text();
    for (int i = 0; i < layout_thumbnails->count(); ++i)
    {
        auto* tile = qobject_cast<widget_thumbnail*>(layout_thumbnails->itemAt(i)->widget());
        if (tile != nullptr && tile->photo_path == current)
        {
            scroll_thumbnails->ensureWidgetVisible(tile, 50, 50);
            return;
        }
    }
}

void MainWindow::load_thumbnails(QString photo_path)
{
    if (photo_path.isEmpty())
        return;
    const QString folder = QFileInfo(photo_path).absolutePath();
    if (folder == last_brush_folder)
        return;
    last_brush_folder = folder;
    QDir dir(folder);
    dir.setSorting(QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& entry : dir.entryInfoList())
    {
        if (entry.suffix() != QLatin1String("brush") || !entry.exists())
            continue;
        const vel::side_file_summary& summary = side_files.get(entry.absoluteFilePath());
        // A record without a preview (an empty string) keeps the tile's dots.
        if (!summary.has_preview || summary.preview.isNull())
            continue;
        const QString key = vel::thumbnail_key_of_side_file(entry.absoluteFilePath());
        thumbnail_cache.erase(key);
        thumbnail_cache.emplace(key, summary.preview);
    }
}

void MainWindow::repaint_thumbnails()
{
    if (scroll_thumbnails != nullptr && scroll_thumbnails->widget() != nullptr)
    {
        for (QWidget* tile : scroll_thumbnails->widget()->findChildren<widget_thumbnail*>())
            tile->update();
    }
}
