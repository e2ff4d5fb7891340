// Stand-ins for what the window calls in parts of the program still being
// built. Each section goes when its own files define these members; until
// then the window starts, shows and closes without them.
#include "src/window/main_window.h"

#include <deque>

#include <QDateTime>
#include <QDebug>
#include <QFileInfo>

// ---- image buffer ----

namespace
{
// The buffer's stand-in: photos only, within the budget, oldest out first.
struct buffered_photo
{
    vel::photo_image image;
    QString path;
    QDateTime modified;
};
std::deque<buffered_photo> buffered_photos;
}  // namespace

void MainWindow::store_buffered_image(const vel::photo_image& image, const QString& path, const QDateTime& modified,
                                      int kind)
{
    if (path.isEmpty() || images_buffer_budget <= 0 || kind != 0 || image.empty())
        return;
    for (auto entry = buffered_photos.begin(); entry != buffered_photos.end(); ++entry)
        if (entry->path == path)
        {
            buffered_photos.erase(entry);
            break;
        }
    qint64 held = 0;
    for (const buffered_photo& entry : buffered_photos)
        held += entry.image.size_in_bytes();
    while (!buffered_photos.empty() && images_buffer_budget - image.size_in_bytes() < held)
    {
        held -= buffered_photos.front().image.size_in_bytes();
        buffered_photos.pop_front();
    }
    if (image.size_in_bytes() <= images_buffer_budget)
        buffered_photos.push_back({image, path, modified});
}

vel::photo_image MainWindow::find_buffered_image(const QString& path, QDateTime& modified, int kind)
{
    if (path.isEmpty() || images_buffer_budget <= 0 || kind != 0)
        return vel::photo_image();
    for (const buffered_photo& entry : buffered_photos)
        if (entry.path == path)
        {
            const QDateTime now = QFileInfo(path).lastModified();
            if (entry.image.empty() || entry.modified != now)
                return vel::photo_image();
            modified = now;
            return entry.image;
        }
    return vel::photo_image();
}

// ---- brush side files and saving ----

void MainWindow::load_brush(bool restore_auto_optimize, QString path)
{
    // Every brush load ends with a rebuild of the strip.
    update_thumbnails();
}

void MainWindow::save_brush(QString path, bool pack_planes) {}

void MainWindow::save_single(bool ask_for_file) {}

void MainWindow::auto_save() {}

void MainWindow::update_output_file_name() {}

void MainWindow::slot_remove_single() {}

void MainWindow::slot_save_folder() {}

bool MainWindow::is_busy_saving() const
{
    return false;
}

// ---- views: fitting, the external view, screen profiles ----

void MainWindow::fit_views(bool refit_main) {}

void MainWindow::apply_external_view_color_management() {}

// ---- application log, settings dialog ----

