// The window's side of the header bar's and the navigation panel's buttons,
// with the commands that belong to no panel: the window's reset and the
// folder save.
#include "src/window/main_window.h"

#include <memory>

#include <QFile>
#include <QTimer>

#include "src/dialogs/vel_dialog_saving.h"
#include "src/document/output_guard.h"
#include "src/document/side_file_summaries.h"
#include "src/document/wait_beside.h"
#include "src/views/zev_graphics_view.h"
#include "toolkit/core/replace_file.h"
#include "toolkit/core/unanswered_text.h"
#include "toolkit/widgets/message_box.h"

void MainWindow::run_window_command(window_command command)
{
    switch (command)
    {
    case window_command::reset_all_values:
        reset_all_values();
        break;
    case window_command::open_settings:
        open_settings_dialog();
        break;
    case window_command::remove_photo:
        slot_remove_single();
        break;
    case window_command::save_photo:
        slot_save_single();
        break;
    case window_command::save_folder:
        process_folder();
        break;
    case window_command::toggle_external_view:
        screens.toggle_external_view();
        break;
    case window_command::recompute_bounding_box:
        viewing.recompute_bounding_box();
        break;
    case window_command::fit_views:
        viewing.fit_views(true);
        break;
    }
}

void MainWindow::reset_all_values()
{
    // The open photo's unsaved edits go to its side file before it is
    // unloaded, as a step away from it writes them; Cancel in the failure
    // box keeps the photo and ends the reset.
    if (pipeline.document.has_unsaved_edits() && !side_files.save_before_leaving().may_leave())
        return;
    editing.set_background(vel::background_kind::transparent);
    editing.set_photo_scale(1.0f);
    photo.reset_photo_placement();
    mask.set_ai_progress(0);
    pipeline.ai_mask_present = false;
    pipeline.ai_shadow_present = false;

    pipeline.image_input = vel::photo_image();
    pipeline.image_input_rotated = vel::photo_image();
    pipeline.document.empty_planes();
    for (vel::plane* plane : {&pipeline.image_mask_optimized, &pipeline.stain_plane, &pipeline.image_mask_polygons})
        *plane = vel::plane();
    pipeline.image_mask_rotated = vel::plane();
    for (vel::view_image* image : {&pipeline.image_result, &pipeline.image_result_external,
                                   &pipeline.image_background_display, &pipeline.image_background_external})
        *image = vel::view_image();
    pipeline.image_background = vel::photo_image();
    pipeline.image_background_loaded = vel::photo_image();

    viewing.show_mode_on_button(vel::view_mode::photo);
    photo.remove_lut();
    editing.set_photo_path(QString());
    photo.untick_detect_newcomer();
    background.reset();

    if (!browser.photo_folder_path().isEmpty())
    {
        const int answer = zev::message_box::question(
            this, tr("Delete all brush files?"),
            tr("Veltrim saves drawn brushes and some other information in files ending with .brush.\nDo you want to "
               "remove all .brush files in \"%1\"?")
                .arg(browser.photo_folder_path()),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer == QMessageBox::Yes)
            remove_side_files_of_photo_folder();
    }

    mask.reset_optimizer(pipeline.document.ai_mask());

    const int width = pipeline.image_mask_rotated.width();
    const int height = pipeline.image_mask_rotated.height();
    pipeline.document.fit_crop(QRectF(0, 0, width, height));
    pipeline.rect_border = QRect(QPoint(0, 0), QPoint(width - 1, height - 1));
    viewing.crop_rect_user = pipeline.document.crop();

    mask.reset_tools();

    screens.refit_external_view();
    update();
}

void MainWindow::remove_side_files_of_photo_folder()
{
    // Only the side files of the folder's photos: other programs' ".brush"
    // files, hidden files and links stay. The listing, the looks at each
    // side file and the removals are one job beside the window: a drive that
    // stops answering holds that thread, never the window. The job reads
    // the side files' records itself; the strip's summaries stay this
    // thread's.
    struct removal
    {
        QStringList files;
    };
    const QString folder = browser.photo_folder_path();
    const auto done = std::make_shared<removal>();
    bool cancelled = false;
    const bool answered = vel::wait_beside(
        tr("Removing the brush files of \"%1\".").arg(folder),
        [done, folder] {
            vel::side_file_summaries records;
            done->files = vel::own_side_files_of_folder(
                folder, [&records](const QString& file) { return records.get(file).has_record; });
            for (auto file = done->files.crbegin(); file != done->files.crend(); ++file)
                if (zev::remove_file_aside(*file))
                    qInfo("Reset: removed the side file '%s'.", qUtf8Printable(*file));
        },
        &cancelled);
    if (!answered)
    {
        // Which were removed is not known: none of the folder's summaries
        // is trusted.
        browser.side_files.clear();
        qWarning("Reset: removing the side files of '%s' was %s; which were removed is not known.",
                 qUtf8Printable(folder), cancelled ? "cancelled" : "not answered by its drive");
        zev::message_box::critical(
            this, tr("Error"),
            (cancelled ? tr("Removing the brush files of \"%1\" was cancelled before its drive answered.").arg(folder)
                       : zev::did_not_answer_within(tr("The drive of \"%1\"").arg(folder), vel::outside_read_wait()) +
                             QLatin1Char('.')) +
                tr("\nWhich brush files were removed is not known."),
            QMessageBox::Ok, QMessageBox::NoButton);
        return;
    }
    for (const QString& file : done->files)
        browser.side_files.forget(file);
}

void MainWindow::process_folder()
{
    if (pipeline.image_input_rotated.empty())
    {
        if (outputs.dialog_saving != nullptr)
            outputs.dialog_saving->hide();
        zev::message_box::critical(this, tr("Error"),
                                   tr("There's no output image which could be saved.\nYou need to load a photo first."),
                                   QMessageBox::Ok);
        return;
    }
    update_output_file_name();
    outputs.folder_use_brush_settings = false;
    observe(QStringLiteral("save_folder"));
    QTimer::singleShot(0, this, &MainWindow::slot_save_folder);
}
