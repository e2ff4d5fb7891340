// Stand-ins for what the window calls in parts of the program still being
// built. Each section goes when its own files define these members; until
// then the window starts, shows and closes without them.
#include "src/window/main_window.h"

#include <algorithm>
#include <cstdint>
#include <new>

#include <QDebug>

#include "toolkit/widgets/button_dark.h"

// ---- photo browsing: photos, masks, backgrounds, lookup tables, folders ----

void MainWindow::load_photo(QString path, bool update, bool, bool with_brush, bool auto_save)
{
    if (!path.isEmpty())
        qDebug().noquote() << "Opening photos is not available yet:" << path;
}

bool MainWindow::load_mask(QString path, bool update, bool, bool with_brush, bool auto_save)
{
    return false;
}

void MainWindow::load_background(QString path, bool update, bool fit_photo) {}

void MainWindow::load_lut(QString path) {}

void MainWindow::calc_lut_full()
{
    try
    {
        pipeline.lut_full.resize(zev::lut_rgba_variable::packed_entry_count);
        lut.expand(reinterpret_cast<uint32_t*>(pipeline.lut_full.data()));
    }
    catch (const std::bad_alloc&)
    {
        qWarning() << "No memory for the expanded lookup table.";
        pipeline.lut_full.clear();
    }
}

void MainWindow::set_image_dir_filter(QDir& dir)
{
    dir.setFilter(QDir::Files | QDir::NoSymLinks | QDir::NoDotAndDotDot | QDir::Hidden);
    dir.setSorting(QDir::Name);
    dir.setNameFilters({"*.jpg", "*.jpeg", "*.jpe", "*.jfif", "*.png", "*.tif", "*.tiff", "*.bmp", "*.webp", "*.jp2",
                        "*.j2k", "*.tga", "*.psd", "*.exr", "*.hdr", "*.pbm", "*.pgm", "*.ppm", "*.gif"});
}

void MainWindow::drop_brush_files(QFileInfoList& list)
{
    list.erase(std::remove_if(list.begin(), list.end(),
                              [](const QFileInfo& entry) {
                                  return entry.suffix().compare(QLatin1String("brush"), Qt::CaseInsensitive) == 0;
                              }),
               list.end());
}

void MainWindow::refresh_known_files() {}

void MainWindow::open_photo() {}

bool MainWindow::photo_prev(bool update, bool with_brush, bool auto_save, bool store_brush)
{
    return false;
}

bool MainWindow::photo_next(bool update, bool with_brush, bool auto_save, bool store_brush)
{
    return false;
}

void MainWindow::open_background() {}

void MainWindow::background_prev() {}

void MainWindow::background_next() {}

void MainWindow::update_thumbnails() {}

void MainWindow::scroll_to_current_thumbnail() {}

void MainWindow::qtimer_every_half_second() {}

void MainWindow::newcomer_detector() {}

// ---- brush side files and saving ----

bool MainWindow::is_busy_newcomer_queue() const
{
    return false;
}

// ---- views: fitting, the external view, screen profiles ----



// ---- mask panel: the histogram ----


// ---- application log, settings dialog ----



