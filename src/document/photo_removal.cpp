// Deleting the current photo with its side file and the outputs saved for
// it, then showing the photo that followed it in its folder.
#include "src/document/photo_browser.h"

#include <memory>

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "src/document/folder_listing.h"
#include "src/document/operation_guard.h"
#include "src/document/output_guard.h"
#include "src/document/output_names.h"
#include "src/document/shown_photo.h"
#include "src/document/side_file.h"
#include "src/document/side_file_keeper.h"
#include "src/document/wait_beside.h"
#include "src/pipeline/editing_state.h"
#include "src/pipeline/mask_pipeline.h"
#include "src/pipeline/pipeline_controls.h"
#include "toolkit/core/unanswered_text.h"
#include "toolkit/widgets/message_box.h"

namespace
{
const char signature[] = "void MainWindow::slot_remove_single()";

vel::photo_browser::removal_error remove_file(const QString& path)
{
    QFile file(path);
    if (file.remove())
        return {};
    return {file.errorString().isEmpty() ? QStringLiteral("unknown error") : file.errorString(), int(file.error())};
}

// The photo, its side file, then the saved outputs of the output base path:
// files with exactly the names saving writes (never others that merely begin
// with the same text) that are proven the photo's own (its exact path and
// fingerprint in the mark, or written for it in this session). Any other
// file of such a name may be a photo or another picture's output and stays,
// and so does an output whose mark cannot be read (a BMP of an earlier
// session): a file kept is better than a photo lost. A side file that
// another photo shares, or that holds no brush record, stays too: kept lists
// it with the reason.
struct removal_plan
{
    QStringList files;
    QStringList kept;
};

removal_plan removal_list(const QString& photo, const QString& read_fingerprint, const QString& output_base,
                          const QString& background_path)
{
    removal_plan plan;
    plan.files << photo;
    const QString side_file = vel::brush_side_file(photo);
    const QFileInfo side(side_file);
    if (side.exists() || side.isSymLink())
    {
        const vel::file_claim claim = vel::claim_of(side_file, photo, read_fingerprint);
        if (claim.may_remove())
            plan.files << side_file;
        else
            plan.kept << QStringLiteral("\"%1\": %2").arg(side_file, vel::owner_description(claim));
    }
    const int slash = output_base.lastIndexOf(QLatin1Char('/'));
    const QString base_name = output_base.mid(slash + 1);
    if (vel::output_stem(photo).isEmpty() || base_name.isEmpty() || slash < 0)
        return plan;
    const QString image_part = vel::image_background_part(background_path);
    const QDir output_folder(output_base.left(slash));
    for (const QFileInfo& entry : output_folder.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Unsorted))
    {
        const QString path = entry.absoluteFilePath();
        if (vel::is_output_file_name(entry.fileName(), base_name, image_part) && !plan.files.contains(path) &&
            path != side.absoluteFilePath() && vel::claim_of(path, photo, read_fingerprint).may_remove())
            plan.files << path;
    }
    return plan;
}

// The photo after this one in its folder (wrapping round), itself when it
// is alone, the first when it is not listed, the folder when it is empty.
QString photo_after(const QString& photo)
{
    const QString folder = QFileInfo(photo).absolutePath();
    QStringList photos;
    for (const QFileInfo& entry : vel::photo_entries(folder))
        photos << entry.absoluteFilePath();
    if (photos.isEmpty())
        return folder;
    const int index = photos.indexOf(QFileInfo(photo).absoluteFilePath());
    return photos[(index + 1) % photos.size()];
}

// What the deletion finds and does, beside the window in one job: what to
// delete, the photo to show afterwards (chosen from the folder as it was),
// the removals, and whether the next photo and the folder are still there.
// Owned by the job: one given up still writes here when it ends.
struct removal_work
{
    removal_plan plan;
    QString next;
    bool photo_removed = false;
    QString failures;
    bool next_exists = false;
    bool folder_is_dir = false;
};

void remove_beside(removal_work& work, const QString& photo, const QString& read_fingerprint,
                   const QString& output_base, const QString& background_path,
                   const std::function<vel::photo_browser::removal_error(const QString&)>& remover)
{
    work.plan = removal_list(photo, read_fingerprint, output_base, background_path);
    work.next = photo_after(photo);
    for (const QString& file : work.plan.files)
    {
        if (!QFileInfo::exists(file))
            continue;
        const vel::photo_browser::removal_error error = remover(file);
        if (error.text.isEmpty())
        {
            qInfo("%s: Removed '%s'.", signature, qUtf8Printable(file));
            work.photo_removed = work.photo_removed || file == photo;
        }
        else
        {
            qWarning("Failed to remove '%s': %s (%d).", qUtf8Printable(file), qUtf8Printable(error.text), error.code);
            work.failures += QStringLiteral("- ") + file + QStringLiteral(": ") + error.text + QLatin1Char('\n');
        }
    }
    work.next_exists = QFileInfo::exists(work.next);
    work.folder_is_dir = QFileInfo(QFileInfo(photo).absolutePath()).isDir();
}
}  // namespace

void vel::photo_browser::remove_current_photo()
{
    if (operations.refuses(vel::operation_request::delete_photo))
        return;
    const vel::operation_guard::scope operation(operations, vel::operation::photo_removal);
    QWidget* const parent = services.window_widget();
    if (pipeline.image_result.empty() || pipeline.image_result.width() == 0)
    {
        zev::message_box::critical(parent, tr("Error"), tr("There is no image loaded which could be removed."),
                                   QMessageBox::Ok, QMessageBox::NoButton);
        return;
    }
    if (zev::message_box::question(parent, tr("Delete image?"),
                                   tr("Do you really want to delete this photo, brush and saved results?"),
                                   QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return;

    const QString photo = editing.photo_path();
    // Only the picture shown is deleted: a file that came to its path since
    // (or one whose bytes cannot be looked at) stays, and so do the side
    // file and the outputs.
    using shown_photo_state = vel::shown_photo::shown_photo_state;
    if (photo == pipeline.editing.loaded_photo_path() && !pipeline.image_input.empty())
    {
        const shown_photo_state on_disk = shown.shown_photo_on_disk();
        if (on_disk == shown_photo_state::replaced || on_disk == shown_photo_state::unknown)
        {
            const QString why =
                on_disk == shown_photo_state::replaced
                    ? tr("The file at\n\"%1\"\nis no longer the picture shown: it changed on disk since it "
                         "was opened. Nothing was deleted; open the photo again to see what it holds now.")
                    : tr("Whether the file at\n\"%1\"\nis still the picture shown could not be found out. "
                         "Nothing was deleted.");
            qWarning("%s: '%s' is not deleted: %s", signature, qUtf8Printable(photo),
                     on_disk == shown_photo_state::replaced ? "it changed on disk since it was read"
                                                            : "its bytes could not be compared with the picture shown");
            zev::message_box::critical(parent, tr("Not deleted"), why.arg(photo), QMessageBox::Ok,
                                       QMessageBox::NoButton);
            return;
        }
    }
    // The outputs are looked for where saving puts them.
    emit announce.photo_removal_begins();
    // The listing, the looks and the removals run beside the window: a
    // drive that stops answering holds that thread, never the window.
    const auto work = std::make_shared<removal_work>();
    const QString read_fingerprint = shown.read_fingerprint_of(photo);
    const QString output_base = editing.output_base_path();
    const QString background_path = editing.edits().background_path;
    const auto remover = file_remover ? file_remover : remove_file;
    bool cancelled = false;
    if (!vel::wait_beside(tr("Deleting \"%1\".").arg(QFileInfo(photo).fileName()),
                          [work, photo, read_fingerprint, output_base, background_path, remover] {
                              remove_beside(*work, photo, read_fingerprint, output_base, background_path, remover);
                          },
                          &cancelled))
    {
        // What was deleted is not known: the photo stays shown, and its
        // folder is not asked again here.
        qWarning("%s: the deletion of '%s' was %s; what was deleted is not known.", signature,
                 qUtf8Printable(photo), cancelled ? "cancelled" : "not answered by its drive");
        zev::message_box::critical(
            parent, tr("Error"),
            (cancelled ? tr("The deletion of\n\"%1\"\nwas cancelled before its drive answered.").arg(photo)
                       : zev::did_not_answer_within(tr("The drive of\n\"%1\"\n").arg(photo), vel::outside_read_wait()) +
                             QLatin1Char('.')) +
                tr("\nWhich of its files were deleted is not known."),
            QMessageBox::Ok, QMessageBox::NoButton);
        return;
    }
    const QString& next = work->next;
    const bool photo_removed = work->photo_removed;
    const QString& failures = work->failures;
    const removal_plan& plan = work->plan;
    if (!failures.isEmpty())
        zev::message_box::critical(parent, tr("Error"), tr("Some files could not be removed:\n%1").arg(failures),
                                   QMessageBox::Ok, QMessageBox::NoButton);
    if (!plan.kept.isEmpty())
    {
        const QString kept = plan.kept.join(QLatin1Char('\n'));
        qInfo("%s: Kept:\n%s", signature, qUtf8Printable(kept));
        zev::message_box::information(parent, tr("Side file kept"),
                                      tr("The photo is deleted; this file stays:\n%1").arg(kept), QMessageBox::Ok,
                                      QMessageBox::NoButton);
    }

    // The reload neither saves the deleted photo's output nor writes a side
    // file for it.
    const bool auto_save_was_on = editing.edits().auto_save;
    if (auto_save_was_on)
        editing.set_edit(&vel::photo_edits::auto_save, false);
    brushes.suppress_brush_saves(true);
    // The deleted photo's edits are let go: no side file is written for it.
    pipeline.document.mark_stored();
    // The looks of the job answer whether the next photo and the folder
    // are there.
    if (work->next_exists)
    {
        services.observe(QStringLiteral("load_photo ") + next);
        operations.run_own_step([&] { load_photo(next, vel::full_photo_load); });
    }
    // The deleted photo is never current again: when the next one could not
    // be read (Cancel in its box) or the photo was alone, its folder stays
    // the photo folder, without a photo.
    if (editing.photo_path() == photo || !work->next_exists)
    {
        pipeline.image_input = vel::photo_image();
        pipeline.image_input_rotated = vel::photo_image();
        emit announce.empty_photo_made_current();
        const QString folder = QFileInfo(photo).absolutePath();
        if (work->folder_is_dir)
        {
            services.observe(QStringLiteral("load_photo ") + folder);
            operations.run_own_step([&] { load_photo(folder, vel::full_photo_load); });
        }
        else
        {
            pipeline.editing.set_loaded_photo_path(QString());
            editing.set_photo_path(QString());
        }
    }
    brushes.suppress_brush_saves(false);
    if (auto_save_was_on)
        editing.set_edit(&vel::photo_edits::auto_save, true);

    // The partner hears of it only when the photo itself went.
    if (photo_removed)
        emit announce.deleted_photo_left();
    services.update_images(false);
    pipeline.window.update_optimizer_histogram();
    update_thumbnails();
}
