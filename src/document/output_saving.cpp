// Saving the output: the composite rendered at the photo's full size, shaped
// by the output settings and written once per enabled format under the
// output base path; the "Save this photo" entry and automatic saving.
#include "src/window/main_window.h"

#include <algorithm>
#include <optional>
#include <vector>

#include <QApplication>
#include <QCoreApplication>
#include <QDesktopWidget>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QProgressBar>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>

#include "src/dialogs/vel_dialog_saving.h"
#include "src/document/folder_listing.h"
#include "src/document/output_guard.h"
#include "src/document/output_names.h"
#include "src/document/output_writing.h"
#include "src/pipeline/output_composition.h"
#include "toolkit/core/scope.h"
#include "src/window/settings_keys.h"
#include "toolkit/core/timer.h"
#include "toolkit/files/image_file_types.h"
#include "toolkit/widgets/button_dark.h"
#include "toolkit/widgets/checkbox.h"
#include "toolkit/widgets/dialogs.h"
#include "toolkit/widgets/message_box.h"

namespace
{
QString photo_folder(const QString& photo_path)
{
    return QDir::cleanPath(QFileInfo(photo_path).absolutePath()) + QLatin1Char('/');
}

struct output_format
{
    const char* setting;
    bool enabled_by_default;
    const char* extension;
};

const output_format output_formats[] = {
    {"settings_format_png", true, ".png"},
    {"settings_format_tiff", false, ".tif"},
    {"settings_format_jpeg", false, ".jpg"},
    {"settings_format_bmp", false, ".bmp"},
};

// The files a save writes for a base path that carries its background part,
// in writing order. JPEG and BMP hold no transparency: from the first of them
// on the names lose "_transparent_background".
struct planned_output
{
    const output_format* format;
    QString path;
};

std::vector<planned_output> planned_outputs(QString path, const QSettings& settings)
{
    std::vector<planned_output> outputs;
    for (const output_format& format : output_formats)
    {
        if (!vel::read_setting(settings, QLatin1String(format.setting)).toBool())
            continue;
        const QString extension = QLatin1String(format.extension);
        if (extension == QLatin1String(".jpg") || extension == QLatin1String(".bmp"))
            path.remove(QStringLiteral("_transparent_background"));
        outputs.push_back({&format, path + extension});
    }
    return outputs;
}

// Centres the dialog over the window when it then lies on the window's screen.
void place_over(QWidget& dialog, const QWidget& window)
{
    QRect placed = dialog.frameGeometry();
    placed.moveCenter(window.frameGeometry().center());
    const QScreen* screen = window.screen();
    if (screen != nullptr && screen->availableGeometry().contains(placed))
        dialog.move(placed.topLeft());
}
}  // namespace

void MainWindow::send_action_done(const QString& name)
{
    if (action_done_sender)
    {
        action_done_sender(name);
        return;
    }
    if (ipc_server.is_connected())
        ipc_server.send(QStringLiteral("ActionDone"), QVariantMap{{QStringLiteral("Name"), name}});
}

void MainWindow::update_output_file_name()
{
    const QString text = vel::output_base_path(
        path_save, photo_field_text(),
        vel::read_setting(settings, QStringLiteral("settings_file_postfix")).toString());
    output_file_text = text;
    if (le_output_file != nullptr)
        le_output_file->setText(text);
}

void MainWindow::save(QString path, bool ask_before_replacing)
{
    zev::timer timer("save");
    const QString photo = photo_field_text();
    if (path.isEmpty())
    {
        // The folder keeps its "output/" ending for all later saves.
        path_save = vel::effective_output_folder(path_save, photo);
        QDir().mkpath(path_save);
        update_output_file_name();
        path = output_file_text;
    }
    border_shrink(false, true);
    timer.checkpoint("A");
    QCoreApplication::processEvents();

    vel::view_image composite;
    if (!image_input_rotated.empty() && image_input_rotated.width() > 0)
    {
        composite = vel::view_image(image_input_rotated.width(), image_input_rotated.height(), true);
        auto params = std::make_unique<vel::update_images_parameters>();
        params->region = QRect();
        params->image_input_rotated.data = reinterpret_cast<zev::pixel_argb*>(image_input_rotated.scan_line(0));
        params->image_input_rotated.width = image_input_rotated.width();
        params->image_input_rotated.height = image_input_rotated.height();
        params->image_input_rotated.extra =
            static_cast<int>(image_input_rotated.pitch() / 4 - image_input_rotated.width());
        params->image_mask_rotated = &image_mask_rotated;
        params->image_mask_stain = &image_mask_stains;
        params->image_mask_optimized = &image_mask_optimized;
        params->image_mask_brush = &image_mask_brush;
        params->image_mask_polygons = &image_mask_polygons;
        params->image_ai_shadow =
            vel::holds_varying_values(image_ai_shadow_original) ? &image_ai_shadow_original : nullptr;
        params->image_result = &composite;
        params->crop = QRectF(crop_rect.toRect());
        params->overlay = false;
        params->view_mode = vel::view_mode::composite;
        update_images(params, false);
    }
    timer.checkpoint("update_images");
    QCoreApplication::processEvents();

    vel::photo_image output;
    pipeline.controls = pipeline_controls_snapshot();
    if (!composite.empty() && composite.width() > 0)
    {
        if (pipeline.controls.background_type == 3)
            pipeline.save_with_background(output, path, composite);
        else
            pipeline.save_without_background(output, path, composite);
    }
    timer.checkpoint("B");
    if (dialog_saving != nullptr && dialog_saving->cancelled)
        return;

    QCoreApplication::processEvents();
    zev::scope_exit tell_left_out_at_end([this] { tell_left_out(); });
    // The mark tells this photo's outputs from other files when it is
    // deleted; it names the picture shown, whatever the file is now.
    if (!photo.isEmpty())
    {
        check_shown_photo_before_saving();
        vel::add_output_mark(output.tags, photo, read_fingerprint_of(photo));
    }
    bool all_written = true;
    // Nothing to write is no fault of the folder: the box says what is missing.
    const bool nothing_to_write = output.empty() || output.width() == 0;
    if (nothing_to_write)
    {
        all_written = false;
        zev::message_box::critical(nullptr, tr("Error"),
                                   composite.empty() || composite.width() == 0
                                       ? tr("There's no output image which could be saved.\nYou need to load a "
                                            "photo first.")
                                       : tr("There's no output image which could be saved.\nThe output size and "
                                            "border leave no room for the photo."),
                                   QMessageBox::Ok);
    }
    for (const planned_output& planned : planned_outputs(path, settings))
    {
        if (nothing_to_write)
            break;
        const output_format& format = *planned.format;
        const QString extension = QLatin1String(format.extension);
        int quality = -1;
        int mode = 1;
        if (extension == QLatin1String(".png"))
        {
            const int compression =
                vel::read_setting(settings, QStringLiteral("settings_format_png_compression")).toInt();
            quality = compression == 0 ? 100 : compression == 1 ? 0 : 11 * compression;
            mode = compression <= 1 ? 2 : 1;
        }
        else if (extension == QLatin1String(".jpg"))
            quality = vel::read_setting(settings, QStringLiteral("settings_format_jpeg_quality")).toInt();
        path = planned.path.chopped(extension.size());

        // Only a file of this photo's own is replaced; another is left out.
        if (!may_write_output(planned.path, photo, ask_before_replacing))
        {
            all_written = false;
            if (extension != QLatin1String(".bmp") && dialog_saving != nullptr && dialog_saving->cancelled)
                return;
            continue;
        }

        // An output written into the photo folder, by whatever path, is no
        // newcomer for the watcher: it is known under the name the folder's
        // listing gives it.
        const QFileInfo target(path + extension);
        if (!photo_dir.isEmpty() && vel::is_same_place(target.absolutePath(), photo_dir))
            known_photo_files.insert(QDir(photo_dir).absoluteFilePath(target.fileName()));
        const vel::output_write result = vel::write_output_file(output, path + extension, quality, mode);
        vel::note_own_photo_write(path + extension);
        const bool written = result == vel::output_write::written;
        if (written)
            vel::note_written_for(path + extension, photo, read_fingerprint_of(photo));
        if (!written)
        {
            all_written = false;
            report_unwritten_output(path + extension, result);
            // Where the pixels cannot go, or there is no room, the other
            // formats fare no better.
            if (result != vel::output_write::not_marked)
                break;
        }
        if (extension != QLatin1String(".bmp") && dialog_saving != nullptr && dialog_saving->cancelled)
            return;
    }
    timer.checkpoint("actual saving");
    // The partner hears of a save only when every format was written.
    if (all_written)
        send_action_done(QStringLiteral("ImageSaved"));
    if (dialog_saving != nullptr)
    {
        dialog_saving->progress_bar->setValue(dialog_saving->progress_bar->value() + 1);
        dialog_saving->update_time_estimate();
    }
}

void MainWindow::save_single(bool choose_file, bool attended)
{
    if (operations.refuses(vel::operation_request::save_photo))
        return;
    const vel::operation_guard::scope operation(operations, vel::operation::photo_save);
    // The view as the user left it: its mode and the highlights of the manual
    // markings and of the stains (each button checked means that highlight
    // is off). The highlight of half-transparent pixels has no toggle here.
    const vel::view_mode view_mode_before = view_mode;
    const bool markings_off_before = mask.b_highlight_markings != nullptr && mask.b_highlight_markings->isChecked();
    const bool stains_off_before = mask.b_show_stain_remover != nullptr && mask.b_show_stain_remover->isChecked();
    const auto set_highlights_off = [this](bool markings_off, bool stains_off) {
        if (mask.b_highlight_markings != nullptr)
            mask.b_highlight_markings->setChecked(markings_off);
        if (mask.b_show_stain_remover != nullptr)
            mask.b_show_stain_remover->setChecked(stains_off);
    };
    const bool dialog_shown_at_entry = dialog_saving != nullptr && dialog_saving->isVisible();
    bool view_switched = false;
    if (dialog_shown_at_entry && !(view_mode == vel::view_mode::composite && markings_off_before && stains_off_before))
    {
        if (on_view_mode_button)
            on_view_mode_button(vel::view_mode::composite);
        view_mode = vel::view_mode::composite;
        set_highlights_off(true, true);
        view_switched = true;
        update_images();
    }
    // A save given up on the way leaves the view as it found it too.
    zev::scope_exit restore_view_on_return([&] {
        if (!view_switched)
            return;
        view_mode = view_mode_before;
        set_highlights_off(markings_off_before, stains_off_before);
    });
    const auto hide_dialog = [this] {
        if (dialog_saving != nullptr)
            dialog_saving->hide();
    };
    if (image_input_rotated.empty() || image_input_rotated.width() == 0)
    {
        hide_dialog();
        zev::message_box::critical(nullptr, tr("Error"),
                                   tr("There's no output image which could be saved.\nYou need to load a photo first."),
                                   QMessageBox::Ok);
        return;
    }
    const vel::output_controls output = pipeline_controls_snapshot().output;
    if (output.size_mode == vel::output_size_mode::specific)
    {
        const int width = vel::whole_number(output.output_width);
        const int height = vel::whole_number(output.output_height);
        const int border = vel::whole_number(output.padding);
        if (2 * border >= std::min(width, height))
        {
            hide_dialog();
            zev::message_box::critical(nullptr, tr("Error"),
                                       tr("The border is too big for the image size.\nThe image width and height "
                                          "values have to be at least twice as high as the border size value."),
                                       QMessageBox::Ok);
            return;
        }
    }

    const QString photo = photo_field_text();
    QString base = photo_folder(photo) + vel::output_stem(photo);
    if (choose_file)
    {
        const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation) + "/";
        QString start = stored_setting(QStringLiteral("dir_save_image")).toString();
        if (!QFileInfo(start).isDir())
            start = pictures;
        QString proposal = start + QDir::separator() + vel::output_stem(photo);
        const vel::pipeline_controls controls = pipeline_controls_snapshot();
        const QString background_part = vel::background_name_part(controls.output, controls.background_type);
        for (;;)
        {
            QString selected_filter;
            const QString filter = zev::save_file_filter(true);
            const QStringList filters = filter.split(QStringLiteral(";;"));
            if (filters.size() > 1)
                selected_filter = filters[1];
            const QString chosen = zev::get_save_file_name(this, tr("Save Image"), proposal, filter, &selected_filter);
            if (chosen.isEmpty())
                return;
            store_setting(QStringLiteral("dir_save_image"), QFileInfo(chosen).absolutePath());
            base = chosen;
            // A name whose outputs or side file would replace a file that is
            // not this photo's own is asked again, whatever the dialog's
            // filter showed of the folder.
            QStringList written;
            for (const planned_output& planned : planned_outputs(base + background_part, settings))
                written << planned.path;
            if (brush_changed || state_changed)
                written << base + QStringLiteral(".brush");
            QString replaced;
            vel::file_claim claim;
            for (const QString& file : written)
            {
                claim = vel::claim_of(file, photo, read_fingerprint_of(photo));
                if (!claim.may_replace())
                {
                    replaced = file;
                    break;
                }
            }
            if (replaced.isEmpty())
                break;
            QString text;
            if (claim.kind == vel::file_ownership::the_photo)
                text = tr("Saving under this name would replace the photo:\n\"%1\"\nPlease choose another name.")
                           .arg(replaced);
            else if (claim.kind == vel::file_ownership::other_side_file)
                text = tr("Saving under this name would replace the brush side file of the photo:\n\"%1\"\nPlease "
                          "choose another name.")
                           .arg(claim.owner);
            else
                text = tr("Saving under this name would replace the file:\n\"%1\"\nIt is %2.\nPlease choose "
                          "another name.")
                           .arg(replaced, vel::owner_description(claim));
            zev::message_box::critical(nullptr, tr("Choose another name"), text, QMessageBox::Ok);
            proposal = chosen;
        }
    }

    // Unsaved edits go to the side file in full (planes and record): the
    // photo's own, or one beside the chosen name. Polygons, the crop and the
    // controls are edits as much as strokes are, even with a plane all of one
    // value.
    // The photo's own side file that another window changed meanwhile is
    // written over only when the user says so.
    const side_file_clash clash = choose_file ? side_file_clash::none : settle_side_file_clash(attended);
    if (clash == side_file_clash::stay && attended)
        return;
    if ((brush_changed || state_changed) && (clash == side_file_clash::none || clash == side_file_clash::keep_mine))
    {
        const QString brush_file = choose_file ? base + QStringLiteral(".brush") : QString();
        while (!save_brush(brush_file, true))
        {
            // A file there that is not to be written over was told or asked
            // about already; the edits stay unsaved (and marked so) and the
            // outputs are saved all the same.
            if (brush_write_refused)
                break;
            const QString shown = choose_file ? brush_file : vel::output_stem(photo) + QStringLiteral(".brush");
            const int answer = zev::message_box::critical(
                nullptr, tr("Saving failed: %1").arg(shown),
                tr("Can't save:\n\"%1\"\nIs the dir writeable and reachable? Is the drive plugged in / reachable?")
                    .arg(shown),
                QMessageBox::Retry | QMessageBox::Cancel, QMessageBox::Retry);
            if (answer != QMessageBox::Retry)
                return;
        }
    }

    if (dialog_saving != nullptr && !dialog_saving->isVisible())
    {
        update_output_file_name();
        dialog_saving->cancelled = false;
        dialog_saving->start(false);
        dialog_saving->raise();
        QCoreApplication::processEvents();
        place_over(*dialog_saving, *this);
        dialog_saving->activateWindow();
        dialog_saving->progress_bar->setRange(0, 1);
        dialog_saving->progress_bar->setValue(0);
        dialog_saving->progress_bar->setTextVisible(true);
        busy_saving = true;
        QCoreApplication::processEvents();
    }
    update_images();
    save(choose_file ? base : QString(), attended && !choose_file);
    restore_view_on_return.dismiss();
    view_mode = view_mode_before;
    set_highlights_off(markings_off_before, stains_off_before);
    update_images();
    hide_dialog();
    busy_saving = false;
}

void MainWindow::auto_save()
{
    if (!photo.auto_save_ticked())
        return;
    if (dialog_saving == nullptr || dialog_saving->isVisible())
        return;
    // Part of the operation that asked for it, else an operation of its own:
    // requests made while it waits for the AI answers are refused.
    std::optional<vel::operation_guard::scope> own;
    if (!operations.running())
        own.emplace(operations, vel::operation::save_before_next_photo);
    zev::timer timer("void MainWindow::auto_save()");
    dialog_saving->cancelled = false;
    dialog_saving->start(false);
    dialog_saving->cancel_button->show();
    dialog_saving->raise();
    QCoreApplication::processEvents();
    if ((!has_ai_mask || !has_ai_shadow) && ai_mask_request)
        ai_mask_request();
    QCoreApplication::processEvents();
    if (!image_input.empty() && image_input.width() > 0 && !image_mask_rotated.empty())
        save(QString());
    QCoreApplication::processEvents();
    dialog_saving->hide();
}

bool MainWindow::is_busy_saving() const
{
    return busy_saving;
}
