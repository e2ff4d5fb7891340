// Saving the output: the composite rendered at the photo's full size, shaped
// by the output settings and written once per enabled format under the
// output base path; the "Save this photo" entry and automatic saving.
#include "src/document/output_saver.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include <QApplication>
#include <QCoreApplication>
#include <QDesktopWidget>
#include <QDir>
#include <QFileInfo>
#include <QProgressBar>
#include <QScreen>
#include <QSettings>
#include <QStandardPaths>

#include "src/dialogs/vel_dialog_saving.h"
#include "src/document/operation_guard.h"
#include "src/document/output_guard.h"
#include "src/document/output_names.h"
#include "src/document/output_writing.h"
#include "src/document/path_look.h"
#include "src/document/retry_default.h"
#include "src/document/side_file_keeper.h"
#include "src/document/wait_beside.h"
#include "src/pipeline/editing_state.h"
#include "src/pipeline/mask_pipeline.h"
#include "src/pipeline/output_composition.h"
#include "toolkit/core/scope.h"
#include "src/settings/settings_keeper.h"
#include "src/settings/settings_keys.h"
#include "toolkit/core/timer.h"
#include "toolkit/core/unanswered_text.h"
#include "toolkit/files/image_file_types.h"
#include "toolkit/widgets/button_dark.h"
#include "toolkit/widgets/dialogs.h"
#include "toolkit/widgets/message_box.h"

namespace
{
QString photo_folder(const QString& photo_path)
{
    return QDir::cleanPath(QFileInfo(photo_path).absolutePath()) + QLatin1Char('/');
}

void hide_saving_dialog(vel_dialog_saving* dialog_saving)
{
    if (dialog_saving != nullptr)
        dialog_saving->hide();
}
}  // namespace

void vel::place_over(QWidget& dialog, const QWidget& window)
{
    QRect placed = dialog.frameGeometry();
    placed.moveCenter(window.frameGeometry().center());
    const QScreen* screen = window.screen();
    if (screen != nullptr && screen->availableGeometry().contains(placed))
        dialog.move(placed.topLeft());
}

bool vel::output_saver::save_single(bool choose_file, bool attended)
{
    if (operations.refuses(vel::operation_request::save_photo))
        return false;
    // A turn or a knot still waiting is an edit the side file takes with
    // this save.
    editing.settle_held_changes();
    vel_dialog_saving* const dialog_saving = saving_dialog();
    const vel::operation_guard::scope operation(operations, vel::operation::photo_save);
    // The view as the user left it: its mode and the highlights of the manual
    // markings and of the stains (each button checked means that highlight
    // is off). The highlight of half-transparent pixels has no toggle here.
    const vel::view_mode view_mode_before = host.current_view_mode();
    const bool markings_off_before = !editing.edits().edits_highlighted;
    const bool stains_off_before = !editing.edits().stains_highlighted;
    const bool dialog_shown_at_entry = dialog_saving != nullptr && dialog_saving->isVisible();
    // The mask panel shows the highlights from the editing state.
    const auto set_highlights_off = [this](bool markings_off, bool stains_off) {
        editing.set_edit(&vel::photo_edits::edits_highlighted, !markings_off);
        editing.set_edit(&vel::photo_edits::stains_highlighted, !stains_off);
    };
    bool view_switched = false;
    // Declared before the view's restore below, so that it ends after it:
    // the highlights given back are the user's again only then.
    const zev::scope_exit view_given_back([this] { save_view_shown = false; });
    if (dialog_shown_at_entry &&
        !(view_mode_before == vel::view_mode::composite && markings_off_before && stains_off_before))
    {
        save_view_shown = true;
        emit announce.view_mode_wanted(vel::view_mode::composite, true);
        set_highlights_off(true, true);
        view_switched = true;
        services.update_images(false);
    }
    // A save given up on the way leaves the view as it found it too.
    zev::scope_exit restore_view_on_return([&] {
        if (!view_switched)
            return;
        emit announce.view_mode_wanted(view_mode_before, false);
        set_highlights_off(markings_off_before, stains_off_before);
    });
    const auto hide_dialog = [dialog_saving] { hide_saving_dialog(dialog_saving); };
    // One snapshot of the controls for the checks and the name below.
    const std::optional<vel::pipeline_controls> controls = controls_to_save(dialog_saving);
    if (!controls)
        return false;

    const QString photo = editing.photo_path();
    QString base = photo_folder(photo) + vel::output_stem(photo);
    if (choose_file && !choose_output_base(base, photo, *controls, dialog_saving))
        return false;

    if (!write_edits_with_output(choose_file, attended, base, photo))
        return false;

    if (dialog_saving != nullptr && !dialog_saving->isVisible())
        show_single_save_progress(*dialog_saving);
    // A mask of this photo already on its way is waited for, with the
    // dialog's Cancel; nothing is asked of the service.
    if (!ai_mask_for_cut_out(false))
    {
        hide_dialog();
        busy_saving = false;
        return false;
    }
    services.update_images(false);
    const bool saved = save(choose_file ? base : QString(), attended && !choose_file);
    restore_view_on_return.dismiss();
    emit announce.view_mode_wanted(view_mode_before, false);
    set_highlights_off(markings_off_before, stains_off_before);
    save_view_shown = false;
    services.update_images(false);
    hide_dialog();
    busy_saving = false;
    return saved;
}

std::optional<vel::pipeline_controls> vel::output_saver::controls_to_save(vel_dialog_saving* dialog_saving)
{
    if (pipeline.image_input_rotated.empty() || pipeline.image_input_rotated.width() == 0)
    {
        hide_saving_dialog(dialog_saving);
        tell_not_saved(tr("Error"),
                       tr("There's no output image which could be saved.\nYou need to load a photo first."),
                       editing.photo_path(), tr("not saved, no photo is loaded"));
        return std::nullopt;
    }
    vel::pipeline_controls controls = pipeline.build_controls();
    const vel::output_controls& output = controls.output;
    if (output.size_mode == vel::output_size_mode::specific)
    {
        if (vel::padding_too_big(output))
        {
            hide_saving_dialog(dialog_saving);
            tell_not_saved(tr("Error"),
                           tr("The border is too big for the image size.\nThe image width and height values have "
                              "to be at least twice as high as the border size value."),
                           editing.photo_path(), tr("not saved, the border is too big for the image size"));
            return std::nullopt;
        }
    }
    return controls;
}

bool vel::output_saver::choose_output_base(QString& base, const QString& photo, const vel::pipeline_controls& controls,
                                           vel_dialog_saving* dialog_saving)
{
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation) + "/";
    const QString start =
        vel::dialog_start_folder(vel::read_setting(stored, vel::setting::dir_save_image), pictures);
    QString proposal = start + QDir::separator() + vel::output_stem(photo);
    const QString background_part = vel::background_name_part(controls.output, controls.background_type);
    for (;;)
    {
        QString selected_filter;
        const QString filter = zev::save_file_filter(true);
        const QStringList filters = filter.split(QStringLiteral(";;"));
        if (filters.size() > 1)
            selected_filter = filters[1];
        const QString chosen = zev::get_save_file_name(services.window_widget(), tr("Save Image"), proposal, filter, &selected_filter);
        if (chosen.isEmpty())
            return false;
        write_setting(stored, vel::setting::dir_save_image, QFileInfo(chosen).absolutePath());
        // The name as chosen, an extension typed with it included: for
        // "result.png" the background part and each format's extension
        // follow it ("result.png_transparent_background.png"), and the
        // side file is "result.png.brush".
        base = chosen;
        // A name whose outputs or side file would replace a file that is
        // not this photo's own is asked again, whatever the dialog's
        // filter showed of the folder.
        QStringList written;
        for (const vel::planned_output& planned : vel::planned_outputs(base + background_part, stored.settings))
            written << planned.path;
        if (pipeline.document.changed())
            written << base + QStringLiteral(".brush");
        std::vector<vel::file_claim> claims;
        if (!claims_beside(written, photo, claims))
        {
            hide_saving_dialog(dialog_saving);
            tell_not_saved(tr("Error"),
                           tr("%1, or the look at it was cancelled.\nNothing was saved. Is the drive "
                              "plugged in / reachable?")
                               .arg(zev::did_not_answer_within(tr("The folder of\n\"%1\"\n").arg(base),
                                                               vel::outside_read_wait())),
                           photo, tr("not saved, the chosen folder did not answer"));
            return false;
        }
        QString replaced;
        vel::file_claim claim;
        for (int index = 0; index < written.size(); ++index)
            if (!claims[size_t(index)].may_replace())
            {
                claim = claims[size_t(index)];
                replaced = written[index];
                break;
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
    return true;
}

bool vel::output_saver::write_edits_with_output(bool choose_file, bool attended, const QString& base,
                                                const QString& photo)
{
    // Unsaved edits go to the side file in full (planes and record): the
    // photo's own, or one beside the chosen name. Polygons, the crop and the
    // controls are edits as much as strokes are, even with a plane all of one
    // value.
    // The photo's own side file that another window changed meanwhile is
    // written over only when the user says so.
    using side_file_clash = vel::side_file_keeper::side_file_clash;
    // The clash's look at the side file serves the first write.
    std::optional<vel::side_file_look> seen;
    const side_file_clash clash =
        choose_file ? side_file_clash::none : brushes.settle_clash(attended, &seen);
    if (clash == side_file_clash::stay && attended)
        return false;
    if (pipeline.document.changed() &&
        (clash == side_file_clash::none || clash == side_file_clash::keep_mine))
    {
        const QString brush_file = choose_file ? base + QStringLiteral(".brush") : QString();
        const auto write = [&] {
            if (!seen)
                return brushes.save(brush_file);
            const vel::side_file_look look = *std::exchange(seen, std::nullopt);
            return brushes.save_own(look);
        };
        using written_kind = vel::side_file_write_outcome::kind;
        for (int failed_retries = 0;; ++failed_retries)
        {
            const vel::side_file_write_outcome written = write();
            if (written)
                break;
            // A file there that is not to be written over was told or asked
            // about already; the edits stay unsaved (and marked so) and the
            // outputs are saved all the same.
            if (written.refused())
                break;
            // Nobody here to answer Retry: the save ends, and whoever asked
            // for it hears why.
            if (!attended)
            {
                qWarning("%s: The edits of '%s' could not be written to its side file; nothing is saved.", Q_FUNC_INFO,
                         qUtf8Printable(photo));
                const QString why = written.what == written_kind::photo_gone
                                        ? written.why
                                        : tr("its edits could not be written to its side file");
                tell_not_saved(QString(), QString(), photo, tr("not saved, %1").arg(why));
                return false;
            }
            const QString shown = choose_file ? brush_file : vel::output_stem(photo) + QStringLiteral(".brush");
            const int answer = zev::message_box::critical(
                nullptr, tr("Saving failed: %1").arg(shown),
                written.what == written_kind::photo_gone
                    ? tr("Can't save:\n\"%1\"\n%2").arg(shown, vel::side_file_keeper::photo_gone_advice(photo))
                : written.what == written_kind::no_room
                    ? tr("Can't save:\n\"%1\"\nThere is no room on the drive for the side file. The file there "
                         "stays as it was; make room, then Retry.")
                          .arg(shown)
                    : tr("Can't save:\n\"%1\"\nIs the dir writeable and reachable? Is the drive plugged in / "
                         "reachable?")
                          .arg(shown),
                QMessageBox::Retry | QMessageBox::Cancel, vel::retry_default(true, failed_retries));
            if (answer != QMessageBox::Retry)
                return false;
        }
    }
    return true;
}

void vel::output_saver::show_single_save_progress(vel_dialog_saving& dialog_saving)
{
    emit announce.save_begins();
    dialog_saving.cancelled = false;
    dialog_saving.start(false);
    dialog_saving.raise();
    QCoreApplication::processEvents();
    vel::place_over(dialog_saving, *services.window_widget());
    dialog_saving.activateWindow();
    dialog_saving.progress_bar->setRange(0, 1);
    dialog_saving.progress_bar->setValue(0);
    dialog_saving.progress_bar->setTextVisible(true);
    busy_saving = true;
    QCoreApplication::processEvents();
}

bool vel::output_saver::auto_save()
{
    if (!editing.edits().auto_save)
        return true;
    vel_dialog_saving* const dialog_saving = saving_dialog();
    if (dialog_saving == nullptr || dialog_saving->isVisible())
        return true;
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
    bool saved = ai_mask_for_cut_out(true);
    QCoreApplication::processEvents();
    if (saved && !pipeline.image_input.empty() && pipeline.image_input.width() > 0 &&
        !pipeline.image_mask_rotated.empty())
        saved = save(QString());
    QCoreApplication::processEvents();
    dialog_saving->hide();
    return saved;
}

QString vel::output_saver::ai_mask_missing_reason() const
{
    return tr("not saved, its AI mask did not come (%1)").arg(pipeline.ai_mask_missing_why());
}

bool vel::output_saver::ai_mask_for_cut_out(bool may_ask)
{
    if (pipeline.ai_mask_present && pipeline.ai_shadow_present)
        return true;
    bool came = false;
    {
        // The saving dialog's Cancel gives the wait up; the request goes on.
        QMetaObject::Connection cancel;
        const bool cancel_shown = dialog_saving != nullptr && dialog_saving->cancel_button->isVisible();
        if (dialog_saving != nullptr)
        {
            dialog_saving->cancel_button->show();
            cancel = QObject::connect(dialog_saving->cancel_button, &QPushButton::clicked, dialog_saving,
                                      [] { vel::mask_pipeline::stop_following_ai_waits(); });
        }
        const zev::scope_exit cancel_gone([this, &cancel, cancel_shown] {
            QObject::disconnect(cancel);
            if (dialog_saving != nullptr && !cancel_shown)
                dialog_saving->cancel_button->hide();
        });
        came = may_ask ? host.ai_mask_for_save() : host.ai_mask_on_its_way_for_save();
    }
    if (came)
        return true;
    // Given up by the user: nothing more to tell.
    if (saving_cancelled())
        return false;
    const QString photo = editing.photo_path();
    const QString why = pipeline.ai_mask_missing_why();
    qWarning("The output of '%s' is not saved: its AI mask did not come (%s).", qUtf8Printable(photo),
             qUtf8Printable(why));
    tell_not_saved(tr("Not saved: %1").arg(QFileInfo(photo).fileName()),
                   tr("The AI mask of this photo did not come: %1.\nIts output was not saved, so that no uncut "
                      "picture stands in for its cut-out.")
                       .arg(why),
                   photo, ai_mask_missing_reason());
    return false;
}
