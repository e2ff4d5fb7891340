// Stand-ins for what the window calls in parts of the program still being
// built. Each section goes when its own files define these members; until
// then the window starts, shows and closes without them.
#include "src/window/main_window.h"

#include <cstdint>
#include <new>

#include <QDebug>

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

void MainWindow::refresh_known_files() {}

void MainWindow::update_thumbnails() {}

void MainWindow::scroll_to_current_thumbnail() {}

void MainWindow::qtimer_every_half_second() {}

void MainWindow::newcomer_detector() {}

// ---- brush side files and saving ----

void MainWindow::load_brush(bool restore_auto_optimize, QString path) {}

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

bool MainWindow::is_busy_newcomer_queue() const
{
    return false;
}

// ---- views: fitting, the external view, screen profiles ----


void MainWindow::apply_external_view_color_management() {}

// ---- application log, settings dialog ----

