// Leaving the current photo (a step, a thumbnail, an open dialog, a file-open
// event, a new file, a folder run, closing the window): its unsaved edits go
// to its side file first. When they cannot, the user decides (Retry, Discard
// edits, Cancel); a road nobody watches stops at the photo and says why. A
// side file another window wrote meanwhile is never written over unasked.
#include "src/document/side_file_keeper.h"

#include <optional>
#include <utility>

#include <QFileInfo>
#include <QPushButton>
#include <QStringList>

#include "src/document/side_file.h"
#include "src/document/output_guard.h"
#include "src/document/placed_side_files.h"
#include "src/document/retry_default.h"
#include "src/pipeline/editing_state.h"
#include "src/pipeline/mask_pipeline.h"
#include "src/document/side_file_look.h"
#include "src/document/output_saver.h"
#include "toolkit/core/path_aside.h"
#include "toolkit/widgets/dialogs.h"
#include "toolkit/widgets/message_box.h"

namespace
{
// The side file's stamp, looked at beside the window; none (a stamp no file
// has) when its drive does not answer.
vel::file_stamp seen_now(const QString& side_file)
{
    return vel::look_at_side_file(side_file).stamp;
}

// Sets the text of a standard button the box holds.
void name_button(zev::message_box& box, QMessageBox::StandardButton which, const QString& text)
{
    if (QAbstractButton* button = box.button(which))
        button->setText(text);
}
}  // namespace

bool vel::side_file_keeper::side_file_changed_elsewhere(std::optional<vel::side_file_look>* seen) const
{
    if (!pipeline.document.changed())
        return false;
    const QString side_file = vel::brush_side_file(editing.photo_path());
    if (side_file.isEmpty())
        return false;
    // Looked at beside the window; a drive that does not answer tells of no
    // change here, and the write that follows takes the same answer.
    const vel::side_file_look look = look_at_own_side_file();
    if (seen != nullptr)
        *seen = look;
    if (!look.answered || !look.regular())
        return false;
    return side_file_seen_path != side_file || look.stamp != side_file_seen;
}

void vel::side_file_keeper::tell_unsaved_edits_once(const QString& why)
{
    const QString photo = editing.photo_path();
    unsaved_edits_why = why;
    if (outputs.collects_run_summary())
        outputs.add_summary_line(tr("- %1: its edits stay unsaved, the run stopped at it: %2").arg(photo, why));
    const QString told = photo + QLatin1Char('\n') + why;
    if (told == unsaved_edits_told)
        return;
    unsaved_edits_told = told;
    // A closing program keeps them aside next, and says where.
    if (zev::path_calls_closing())
        qWarning("The edits of '%s' could not be written as the program closes: %s", qUtf8Printable(photo),
                 qUtf8Printable(why));
    else
        qWarning("The edits of '%s' stay unsaved and the photo stays open: %s", qUtf8Printable(photo),
                 qUtf8Printable(why));
}

vel::side_file_keeper::side_file_clash vel::side_file_keeper::settle_side_file_clash(
    bool attended, std::optional<vel::side_file_look>* seen)
{
    if (!side_file_changed_elsewhere(seen))
        return side_file_clash::none;
    const QString photo = editing.photo_path();
    const QString side_file = QFileInfo(vel::brush_side_file(photo)).absoluteFilePath();
    if (!attended)
    {
        tell_unsaved_edits_once(
            tr("its side file \"%1\" was changed by someone else (another window?) since it was read here; that "
               "file stays as it is")
                .arg(side_file));
        return side_file_clash::stay;
    }
    for (;;)
    {
        zev::message_box box(
            QMessageBox::Warning, tr("Side file changed: %1").arg(side_file),
            tr("The side file\n\"%1\"\nwas changed by someone else (another window?) since this window read it, and "
               "this window has unsaved edits of \"%2\".\nKeep mine: write this window's edits over it.\nTake "
               "theirs: drop this window's edits and show the file's.\nSave mine as: write this window's edits "
               "to another file and leave this one as it is.")
                .arg(side_file, photo));
        box.add_standard_buttons(QMessageBox::Save | QMessageBox::Discard | QMessageBox::SaveAll | QMessageBox::Cancel,
                                 QMessageBox::Cancel);
        name_button(box, QMessageBox::Save, tr("Keep mine"));
        name_button(box, QMessageBox::Discard, tr("Take theirs"));
        name_button(box, QMessageBox::SaveAll, tr("Save mine as..."));
        const int answer = box.exec_logged();
        if (answer == QMessageBox::Save)
        {
            // What is on disk now is what this window writes over; the
            // write takes this look.
            const vel::side_file_look now = look_at_own_side_file();
            side_file_seen_path = vel::brush_side_file(photo);
            side_file_seen = now.stamp;
            if (seen != nullptr)
                *seen = now;
            return side_file_clash::keep_mine;
        }
        if (answer == QMessageBox::Discard)
        {
            qInfo("The edits of '%s' were dropped for the side file another window wrote.", qUtf8Printable(photo));
            // Let go by the user, neither read nor written: marked here so
            // that the read below has no edits to keep.
            pipeline.document.mark_stored();
            load_brush(QString());
            services.update_images(false);
            return side_file_clash::settled;
        }
        if (answer != QMessageBox::SaveAll)
            return side_file_clash::stay;
        const QString proposal = QFileInfo(side_file).absolutePath() + QLatin1Char('/') +
                                 QFileInfo(side_file).completeBaseName() + QStringLiteral("-mine.brush");
        const QString chosen = zev::get_save_file_name(services.window_widget(), tr("Save Edits As"), proposal,
                                                       tr("Brush side files (*.brush)"));
        if (chosen.isEmpty())
            continue;
        QString refusal;
        // Whether it names the other window's file is asked beside the window.
        const vel::side_file_look chosen_look = QFileInfo(chosen).absoluteFilePath() == side_file
                                                    ? vel::side_file_look()
                                                    : vel::look_at_side_file(chosen, side_file);
        if (QFileInfo(chosen).absoluteFilePath() == side_file || chosen_look.same_place)
            refusal = tr("it is the side file the other window wrote");
        else if (!chosen_look.answered)
            refusal = tr("it could not be written");
        else
            refusal = brush_copy_refusal_beside(chosen, photo).value_or(tr("it could not be written"));
        if (refusal.isEmpty() && !save_brush(chosen, true).written())
            refusal = tr("it could not be written");
        if (!refusal.isEmpty())
        {
            zev::message_box::critical(nullptr, tr("Not saved: %1").arg(chosen),
                                       tr("The edits were not saved to:\n\"%1\"\n%2.").arg(chosen, refusal),
                                       QMessageBox::Ok);
            continue;
        }
        qInfo("The edits of '%s' went to '%s'; its side file stays as another window wrote it.",
              qUtf8Printable(photo), qUtf8Printable(chosen));
        // Kept elsewhere: the photo's own side file is the other window's.
        // A write to another file settles nothing of the photo's own
        // (edits_settled); the user's choice of where they went does.
        pipeline.document.mark_stored();
        side_file_seen_path = vel::brush_side_file(photo);
        side_file_seen = seen_now(side_file_seen_path);
        return side_file_clash::settled;
    }
}

vel::side_file_keeper::leaving vel::side_file_keeper::save_before_leaving(bool attended)
{
    // A change still waiting to be applied is one of the edits to keep.
    editing.settle_held_changes();
    // The look at the side file the clash was settled with serves the first
    // write: a drive that did not answer it is not asked again.
    std::optional<vel::side_file_look> seen;
    switch (settle_side_file_clash(attended, &seen))
    {
    case side_file_clash::settled:
        return {leave_outcome::written, {}};
    case side_file_clash::stay:
        return {leave_outcome::stay, {}};
    case side_file_clash::none:
    case side_file_clash::keep_mine:
        break;
    }
    const auto write = [&] {
        if (!seen)
            return save_brush(QString(), true);
        const vel::side_file_look look = *std::exchange(seen, std::nullopt);
        return save_own_brush(true, look);
    };
    for (int failed_retries = 0;; ++failed_retries)
    {
        const vel::side_file_write_outcome written = write();
        if (written)
            return {leave_outcome::written, written};
        const QString photo_path = editing.photo_path();
        if (photo_path.isEmpty())
            return {leave_outcome::written, written};
        const QString side_file = QFileInfo(vel::brush_side_file(photo_path)).absoluteFilePath();
        // Without unsaved edits nothing is lost: the failure is only logged
        // (ExifTool missing would otherwise ask at every photo left).
        if (!pipeline.document.changed())
        {
            qWarning("The side file '%s' could not be written; it was to hold no unsaved edits.",
                     qUtf8Printable(side_file));
            return {leave_outcome::written, written};
        }
        if (!attended)
        {
            tell_unsaved_edits_once(written.why.isEmpty()
                                        ? tr("its side file \"%1\" could not be written").arg(side_file)
                                        : written.why);
            return {leave_outcome::stay, written};
        }
        // A file that was not written over (the user kept it) is no fault
        // of the drive: Retry would only ask again, so Enter stays on the
        // photo with its edits.
        QString text;
        if (written.refused())
            text = tr("The edits of \"%1\" are not saved: %2.\nRetry: try again.\nDiscard edits: go on without "
                      "this photo's unsaved edits.\nCancel: stay on this photo with its edits.")
                       .arg(photo_path, written.why);
        else if (written.what == vel::side_file_write_outcome::kind::photo_gone)
            text = tr("Can't save:\n\"%1\"\n%2\nRetry: write it again.\nDiscard edits: go on without this photo's "
                      "unsaved edits.\nCancel: stay on this photo with its edits.")
                       .arg(side_file, photo_gone_advice(photo_path));
        else if (written.what == vel::side_file_write_outcome::kind::no_room)
            text = tr("Can't save:\n\"%1\"\nThere is no room on the drive for the side file. The file there "
                      "stays as it was; make room, then Retry.\nRetry: write it again.\nDiscard edits: go on "
                      "without this photo's unsaved edits.\nCancel: stay on this photo with its edits.")
                       .arg(side_file);
        else
            text = tr("Can't save:\n\"%1\"\nIs the dir writeable and reachable? Is the drive plugged in / "
                      "reachable?\nRetry: write it again.\nDiscard edits: go on without this photo's unsaved "
                      "edits.\nCancel: stay on this photo with its edits.")
                       .arg(side_file);
        zev::message_box box(
            QMessageBox::Critical,
            written.refused() ? tr("Not saved: %1").arg(side_file) : tr("Saving failed: %1").arg(side_file), text);
        box.add_standard_buttons(QMessageBox::Retry | QMessageBox::Discard | QMessageBox::Cancel,
                                 vel::retry_default(!written.refused() && written.retry_may_help,
                                                    failed_retries));
        name_button(box, QMessageBox::Discard, tr("Discard edits"));
        const int answer = box.exec_logged();
        if (answer == QMessageBox::Retry)
            continue;
        // The log says what kept the edits out: the user's own answer is no
        // failure of the drive.
        const QString why =
            written.what == vel::side_file_write_outcome::kind::kept_by_user
                ? QStringLiteral("its side file \"%1\" was not replaced, as the user chose").arg(side_file)
            : written.why.isEmpty() ? QStringLiteral("its side file could not be written")
                                    : written.why;
        if (answer == QMessageBox::Discard)
        {
            qWarning("The edits of '%s' were discarded: %s.", qUtf8Printable(photo_path), qUtf8Printable(why));
            // Let go by the user after the write failed: no read or write
            // settles them.
            pipeline.document.mark_stored();
            return {leave_outcome::discarded, written};
        }
        qWarning("The edits of '%s' stay unsaved and the photo stays open: %s.", qUtf8Printable(photo_path),
                 qUtf8Printable(why));
        return {leave_outcome::stay, written};
    }
}

bool vel::side_file_keeper::has_unsaved_edits() const
{
    // A change still waiting for its moment is one as well.
    return !editing.photo_path().isEmpty() && pipeline.document.has_unsaved_edits();
}

QString vel::side_file_keeper::unsaved_edits_kinds() const
{
    // A turn of the rotation dial or a move of the optimizer's points still
    // waiting for its moment is unsaved as well, of the kind it changes.
    using held = vel::editing_state::held_change;
    QStringList kinds;
    if (pipeline.document.planes_changed() || editing.change_held(held::rotation))
        kinds << QStringLiteral("brush planes (strokes, AI mask, rotation)");
    if (pipeline.document.values_changed() || editing.change_held(held::optimizer_points))
        kinds << QStringLiteral("control values");
    return kinds.join(QStringLiteral(" and "));
}

bool vel::side_file_keeper::take_own_placed_side_file_as_seen()
{
    const QString side_file = vel::brush_side_file(editing.photo_path());
    if (side_file.isEmpty())
        return false;
    const std::optional<vel::placed_file> placed = vel::side_file_placed_here(side_file);
    if (!placed)
        return false;
    const vel::side_file_look look = look_at_own_side_file();
    if (!look.answered || !placed->is(look.identity) ||
        (side_file_seen_path == side_file && side_file_seen == look.stamp))
        return false;
    qInfo("'%s' is the side file this window wrote last; it is taken as seen.", qUtf8Printable(side_file));
    side_file_seen_path = side_file;
    side_file_seen = look.stamp;
    return true;
}
