// Stepping to the neighbouring photo or background of the folder.
#include "src/window/main_window.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include "src/document/folder_listing.h"
#include "src/document/output_guard.h"
#include "src/views/zev_graphics_view.h"
#include "src/views/zev_graphics_view_navigation.h"
#include "toolkit/core/named_parameter.h"
#include "toolkit/core/timer.h"
#include "toolkit/widgets/black_white_point_optimizer.h"
#include "toolkit/widgets/button_dark.h"
#include "toolkit/widgets/checkbox.h"
#include "toolkit/widgets/message_box.h"

namespace
{
bool begins_with_dot(const QString& path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1).startsWith(QLatin1Char('.'));
}

// The Retry/Cancel box of an empty or unreachable folder; true for Retry.
bool ask_retry_empty_folder(const QString& folder)
{
    const int answer = zev::message_box::critical(
        nullptr, MainWindow::tr("Error: Empty directory: %1").arg(folder),
        MainWindow::tr("Can't step through a directory that is empty or can't be reached:\n") + QLatin1Char('"') +
            folder + QLatin1Char('"') + MainWindow::tr("\nDoes it still exist? Is the drive plugged in / reachable?"),
        QMessageBox::Retry | QMessageBox::Cancel, QMessageBox::Retry);
    return answer == QMessageBox::Retry;
}

void click_later(QObject* context, QAbstractButton* button)
{
    if (button == nullptr)
        return;
    QPointer<QAbstractButton> target = button;
    QTimer::singleShot(0, context, [target] {
        if (target)
            target->click();
    });
}
}  // namespace

bool MainWindow::photo_next_or_prev(bool load_image, bool update, bool store_brush, int direction, bool with_brush)
{
    if (operations.refuses(vel::operation_request::folder_step))
        return false;
    const vel::operation_guard::scope operation(operations, vel::operation::folder_step);
    zev::timer timer("photo_next_or_prev");
    const bool auto_save_after = stored_setting(QStringLiteral("auto_save_only_when_loading")).toBool();
    QString target;
    for (;;)
    {
        const QString current = photo_field_text();
        if (current.isEmpty())
            return false;
        const bool current_hidden = begins_with_dot(current);
        // Cancel in the side file's box: no step, the photo keeps its edits.
        if ((store_brush || !with_brush) && !brushes.save_brush_or_ask())
            return false;
        if (load_image && !auto_save_after)
            outputs.auto_save();
        photo_dir = vel::join_dir(QFileInfo(current).absolutePath());
        folder_photo = QFileInfo(current).absolutePath();
        // The listing the strip shows, read again only when the folder changed.
        const std::set<QString>& listed = vel::kept_photo_files(photo_dir).files;
        target = vel::step_target(listed, current, direction,
                                  [current_hidden](const QString& file) { return current_hidden || !begins_with_dot(file); });
        if (target.isEmpty())
        {
            if (ask_retry_empty_folder(photo_dir))
                continue;
            return false;
        }

        const QSize photo_size = image_input_rotated.size();
        const QSize mask_size = image_mask_rotated.size();
        const QString outgoing_field = current;
        set_photo_field_text(target);
        if (!load_image)
            break;

        // The outgoing photo goes to the buffer when the incoming one is
        // read; first only when it is the one to read again.
        if (target == image_input_path)
            store_buffered_image(image_input, image_input_path, shown.image_input_identity, 0);
        zev::timer load_timer("load photo");
        vel::photo_image incoming;
        vel::picture_identity incoming_identity;
        incoming = find_buffered_image(target, incoming_identity, 0);
        if (!incoming.empty())
            load_timer.name += " from buffered images";
        else
        {
            const bool ignore_orientation = photo.ignore_orientation_ticked();
            if (!read_photo(target, ignore_orientation, incoming, incoming_identity))
            {
                // Cancel: the outgoing photo stays current, path field included,
                // so that its edits go on to its own side file.
                set_photo_field_text(outgoing_field);
                return false;
            }
            load_timer.name += " from drive";
        }
        if (incoming.empty())
            continue;  // the target became a folder: step on from it
        incoming.impl.convert_to_32_bits();
        replace_current_photo(std::move(incoming), target, incoming_identity);
        // Requests and strokes made for the outgoing photo no longer apply.
        pipeline.note_photo_loaded(target);
        ++photo_load_count;
        build_working_photo();
        if (!zev::named_parameter<bool>::get("vel_dont_save_settings", false))
            store_setting(QStringLiteral("settings_file_last_photo"), target);
        vel::warn_of_shared_stem(target);
        update_optimizer_histogram();
        if (with_brush)
            brushes.load_brush(false, QString());
        calculate_icc_profile_lut();
        update_monitor_lut();
        update_output_file_name();
        if (update)
            update_images(false);
        if (auto_save_after)
            outputs.auto_save();
        if (image_mask_rotated.size() != mask_size || image_input_rotated.size() != photo_size)
            click_later(this, b_zoom_fit);
        if (view_navigator != nullptr)
            view_navigator->fit_to_items();
        mask.place_optimizer_midrange();
        state_changed = false;
        return true;
    }
    // Without reading the photo only the path field and the brush move on.
    if (with_brush)
        brushes.load_brush(false, QString());
    update_output_file_name();
    if (update)
        update_images(false);
    state_changed = false;
    return true;
}

bool MainWindow::photo_next(bool load_image, bool update, bool store_brush, bool with_brush)
{
    return photo_next_or_prev(load_image, update, store_brush, 0, with_brush);
}

bool MainWindow::photo_prev(bool load_image, bool update, bool store_brush, bool with_brush)
{
    return photo_next_or_prev(load_image, update, store_brush, 1, with_brush);
}

bool MainWindow::mask_next_or_prev(bool, bool, bool, int, bool)
{
    return false;
}

bool MainWindow::mask_next(bool load_image, bool update, bool store_brush, bool with_brush)
{
    return mask_next_or_prev(load_image, update, store_brush, 0, with_brush);
}

bool MainWindow::mask_prev(bool load_image, bool update, bool store_brush, bool with_brush)
{
    return mask_next_or_prev(load_image, update, store_brush, 1, with_brush);
}

void MainWindow::background_next_or_prev(int direction)
{
    const QString current = background_field_text();
    if (current.isEmpty())
        return;
    reset_background_faders();
    const QString folder = current.left(current.lastIndexOf(QLatin1Char('/')) + 1);
    for (;;)
    {
        const std::set<QString> listed = vel::list_photo_files(folder);
        folder_background_files.insert(listed.begin(), listed.end());
        if (!folder_background_files.empty())
            break;
        const QString shown = QDir(folder).absolutePath();
        const int answer = zev::message_box::critical(
            nullptr, tr("Error: Empty directory: %1").arg(shown),
            tr("Can't step through a directory that is empty or can't be reached:\n") + QLatin1Char('"') + shown +
                QLatin1Char('"') + tr("\nDoes it still exist? Is the drive plugged in / reachable?"),
            QMessageBox::Retry | QMessageBox::Cancel, QMessageBox::Retry);
        if (answer != QMessageBox::Retry)
            return;
    }
    if (folder_background_files.count(current) == 0)
    {
        zev::message_box::critical(
            nullptr, tr("Error: Couldn't step through the background images"),
            tr("Couldn't step through the background images. Try reloading a background image."), QMessageBox::Ok);
        return;
    }
    const QString target = vel::step_target(folder_background_files, current, direction);
    const QSize shown_size = image_background_loaded.size();
    vel::photo_image incoming;
    if (!read_background_file(target, incoming))
        return;
    image_background_loaded = std::move(incoming);
    pipeline.background_dirty = true;
    set_background_field_text(target);
    // Remembered only once read, as every opened background is.
    store_setting(QStringLiteral("settings_file_last_background"), target);
    if (view_main != nullptr)
        view_main->background_mode = 3;
    state_changed = true;
    repaint_main_view();
    repaint_and_fit_external_view();
    if (image_background_loaded.size() != shown_size)
        click_later(this, b_zoom_fit);
    pipeline.update_lo_hi_colors();
}

void MainWindow::background_next()
{
    background_next_or_prev(0);
}

void MainWindow::background_prev()
{
    background_next_or_prev(1);
}
