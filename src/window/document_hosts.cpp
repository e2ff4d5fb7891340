// The main window's side of the document keepers' seams: what the side-file
// keeper, the output saver and the newcomer watch ask of the window.
#include "src/window/main_window.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>

#include "src/document/output_guard.h"
#include "src/views/zev_graphics_view.h"
#include "toolkit/widgets/button_dark.h"

vel::mask_pipeline& MainWindow::photo_pipeline()
{
    return pipeline;
}

QSettings& MainWindow::settings_store()
{
    return stored.settings;
}

void MainWindow::forget_side_file_summary(const QString& side_file)
{
    browsing.side_files.forget(side_file);
}

void MainWindow::brush_load_begins()
{
    set_ai_progress(0);
    mask.settle_unset_optimizer_points();
}

void MainWindow::buffer_brush_planes(const vel::plane& brush, const vel::plane& ai_mask, const vel::plane& ai_shadow,
                                     const QString& side_file, const vel::file_identity& identity)
{
    images_buffer.store(vel::image_buffer::brush_planes{brush, ai_mask, ai_shadow}, side_file,
                        vel::picture_identity{identity, QString()}, vel::image_buffer::brush);
}

bool MainWindow::find_buffered_brush_planes(const QString& side_file, vel::plane& brush, vel::plane& ai_mask,
                                            vel::plane& ai_shadow, vel::file_identity& identity)
{
    vel::picture_identity found_identity;
    vel::image_buffer::brush_planes found =
        images_buffer.find_planes(side_file, found_identity, vel::image_buffer::brush);
    if (found.brush.empty())
        return false;
    brush = std::move(found.brush);
    ai_mask = std::move(found.ai_mask);
    ai_shadow = std::move(found.ai_shadow);
    identity = found_identity.file;
    return true;
}

bool MainWindow::start_automatic_ai_mask()
{
    if (!mask.auto_ai_mask_ticked() || pipeline.ai_mask_present || pipeline.image_input.empty() ||
        !pipeline.allow_auto_ai_mask || !ai.mask_request)
        return false;
    ai.mask_request();
    return true;
}

QVariant MainWindow::bound_setting_value(const QString& key) const
{
    return stored.bound_value(key);
}

void MainWindow::apply_bound_setting(const QString& key, const QVariant& value)
{
    stored.apply_bound(key, value);
}

std::optional<vel::optimizer_points> MainWindow::optimizer_state() const
{
    return mask.optimizer_state();
}

void MainWindow::apply_optimizer_points(const vel::optimizer_points& points)
{
    mask.apply_optimizer_points(points);
}

void MainWindow::set_photo_scale(float scale)
{
    photo.set_photo_scale(scale);
}

void MainWindow::set_photo_shift(int x, int y)
{
    photo.set_photo_shift(x, y);
}

void MainWindow::show_background_mode(int mode)
{
    if (viewing.view_main != nullptr)
        viewing.view_main->background_mode = static_cast<uint8_t>(mode);
}

bool MainWindow::collects_run_summary() const
{
    return outputs.collects_run_summary();
}

void MainWindow::add_run_summary_line(const QString& line)
{
    outputs.add_summary_line(line);
}

void MainWindow::note_left_out(const QString& file, const QString& why)
{
    outputs.left_out_outputs.emplace_back(file, why);
}

void MainWindow::tell_left_out()
{
    outputs.tell_left_out();
}

bool MainWindow::unattended_now() const
{
    return brushes.unattended();
}

bool MainWindow::markings_highlight_off() const
{
    return mask.markings_highlight_off();
}

bool MainWindow::stains_highlight_off() const
{
    return mask.stains_highlight_off();
}

void MainWindow::set_highlights_off(bool markings_off, bool stains_off)
{
    mask.set_highlights_off(markings_off, stains_off);
}

bool MainWindow::auto_save_ticked() const
{
    return photo.auto_save_ticked();
}

void MainWindow::request_ai_mask_now()
{
    if (ai.mask_request)
        ai.mask_request();
}

void MainWindow::load_photo_for_folder_save(const QString& path)
{
    browsing.load_photo(path, true, true, true, true, false);
}

void MainWindow::note_own_output(const QString& file)
{
    newcomers.note_own_output(file);
}

QString MainWindow::watched_folder() const
{
    return browsing.watched_photo_dir;
}

QObject* MainWindow::timer_owner()
{
    return this;
}

bool MainWindow::detect_newcomer_ticked() const
{
    return photo.detect_newcomer_ticked();
}

bool MainWindow::auto_ai_mask_ticked() const
{
    return mask.auto_ai_mask_ticked();
}

void MainWindow::untick_auto_ai_mask()
{
    mask.untick_auto_ai_mask();
}

void MainWindow::load_newcomer(const QString& file)
{
    browsing.load_photo(file, false, true, true, false);
}

void MainWindow::newcomer_detector()
{
    newcomers.detect();
}

void MainWindow::qtimer_every_half_second()
{
    newcomers.look_after_watched_folders();
}

void MainWindow::refresh_known_files()
{
    newcomers.refresh_known_files();
}
