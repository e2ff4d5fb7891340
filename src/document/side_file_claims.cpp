// Whose the side file at a photo's side-file path is, on the roads that read
// and write it: the question whether to apply a side file of another picture,
// and whether to write over a file that is not the photo's own; and the word
// that the photo shown changed on disk before what is saved as its own.
#include "src/document/side_file_keeper.h"

#include <memory>

#include <QFileInfo>

#include "src/document/output_guard.h"
#include "src/document/side_file.h"
#include "src/document/output_saver.h"
#include "src/document/shown_photo.h"
#include "src/pipeline/mask_pipeline.h"
#include "toolkit/image/decoder_client.h"
#include "toolkit/metadata/exiftool.h"
#include "toolkit/widgets/message_box.h"

namespace
{
// Whose edits the side file holds, for the question; empty when they are the
// photo's own. Reads only files, so it runs on any thread.
QString side_file_owner(const QString& side_file, const QString& photo, const QString& own_fingerprint)
{
    const exif_tag_map tags = zev::exiftool::read_selected_tags(side_file, {vel::fingerprint_tag()});
    const auto found = tags.find(vel::fingerprint_tag());
    const QString fingerprint = found == tags.end() ? QString() : found->second;
    // A photo of the same stem (IMG_1.tif beside IMG_1.jpg, shoe.jpg beside
    // SHOE.png on a card that finds names regardless of case) is another
    // picture like any other: the name never says whose edits these are.
    if (!fingerprint.isEmpty())
    {
        if (fingerprint == own_fingerprint)
            return QString();
        const QString sharer = vel::photo_sharing_side_file_of(photo, fingerprint);
        return sharer.isEmpty() ? vel::side_file_keeper::tr("another picture that had the name of this photo")
                                : vel::side_file_keeper::tr("the photo \"%1\", which has this photo's name stem")
                                      .arg(sharer);
    }
    // An earlier version's side file: where another photo has the same stem,
    // only the user can tell whose edits it holds.
    const QStringList sharing = vel::photos_sharing_stem(photo);
    return sharing.isEmpty()
               ? QString()
               : vel::side_file_keeper::tr("the photo \"%1\" perhaps (it has this photo's name stem), or this photo")
                     .arg(sharing.first());
}
}  // namespace

void vel::side_file_keeper::tell_side_file_left(const QString& side_file, const QString& why)
{
    qWarning("The side file '%s' is left as it is: %s.", qUtf8Printable(side_file), qUtf8Printable(why));
    if (!side_files_told.insert(side_file).second)
        return;
    const QString line = tr("- %1: left as it is, %2").arg(side_file, why);
    if (outputs.collects_run_summary())
        outputs.add_summary_line(line);
    else
        outputs.left_out_outputs.emplace_back(side_file, why);
}

std::optional<QString> vel::side_file_keeper::side_file_of_another_picture(const QString& side_file,
                                                                          const QString& photo) const
{
    // The picture the window decoded, never the bytes at the photo's path now
    // (a photo that could not be pinned owns no fingerprinted side file).
    const QString own_fingerprint = shown.read_fingerprint_of(photo);
    // The side file's tag and the photos of the same stem are read beside the
    // window: either may lie on a drive that stalls.
    const auto whose = std::make_shared<QString>();
    const bool answered = zev::decoder::wait_beside(
        side_file,
        [whose, side_file, photo, own_fingerprint] {
            *whose = side_file_owner(side_file, photo, own_fingerprint);
        },
        zev::exiftool::command_timeout() / 1000 + 10);
    if (!answered)
        return std::nullopt;
    return *whose;
}

bool vel::side_file_keeper::use_another_pictures_side_file(const QString& side_file, const QString& photo,
                                                            const QString& whose)
{
    side_file_taken_over = false;
    if (unattended())
    {
        tell_side_file_left(side_file, tr("its edits were made on %1, not on \"%2\"").arg(whose, photo));
        outputs.tell_left_out();
        return false;
    }
    const int answer = zev::message_box::question_yes_no(
        services.window_widget(), tr("Use the side file?"),
        tr("The side file\n\"%1\"\nholds edits made on %2.\nUse its edits for this photo, or leave it as it is "
           "and start without them?")
            .arg(side_file, whose),
        tr("Use it"), tr("Leave it"), QMessageBox::No);
    if (answer != QMessageBox::Yes)
    {
        qInfo("The side file '%s' holds another picture's edits; the user left it unused, and it stays as it is.",
              qUtf8Printable(side_file));
        return false;
    }
    qInfo("The side file '%s' holds another picture's edits; the user took them for '%s'.",
          qUtf8Printable(side_file), qUtf8Printable(photo));
    side_file_taken_over = true;
    return true;
}

std::optional<vel::file_claim> vel::side_file_keeper::side_file_claim_beside(const QString& side_file,
                                                                            const QString& photo) const
{
    // The file's tags and its folder's photos of the same stem may lie on a
    // drive that stalls.
    const QString fingerprint = shown.read_fingerprint_of(photo);
    const auto claim = std::make_shared<vel::file_claim>();
    const bool answered = zev::decoder::wait_beside(
        side_file, [claim, side_file, photo, fingerprint] { *claim = vel::claim_of(side_file, photo, fingerprint); },
        zev::exiftool::command_timeout() / 1000 + 10);
    if (!answered)
        return std::nullopt;
    return *claim;
}

std::optional<QString> vel::side_file_keeper::brush_copy_refusal_beside(const QString& target,
                                                                       const QString& photo) const
{
    const QString fingerprint = shown.read_fingerprint_of(photo);
    const auto refusal = std::make_shared<QString>();
    const bool answered = zev::decoder::wait_beside(
        target, [refusal, target, photo, fingerprint] { *refusal = vel::brush_copy_refusal(target, photo, fingerprint); },
        zev::exiftool::command_timeout() / 1000 + 10);
    if (!answered)
        return std::nullopt;
    return *refusal;
}

vel::side_file_keeper::replace_answer vel::side_file_keeper::may_replace_side_file(
    const QString& side_file, const QString& photo, const vel::file_claim& claim, const vel::file_stamp& stamp)
{
    if (claim.may_replace())
        return replace_answer::replace;
    // Taken over when the photo opened ("Use it"), an earlier picture's edits
    // are this photo's now. Those of a photo of the same stem stay that
    // photo's: it is still there, and its edits go only when the user says so.
    if (claim.kind == vel::file_ownership::earlier_picture_side_file && side_file_taken_over &&
        side_file_seen_path == side_file && stamp == side_file_seen)
        return replace_answer::replace;
    const QString owner = vel::owner_description(claim);
    // Nothing is lost by leaving it when there are no edits to keep.
    if (!pipeline.document.changed())
    {
        qInfo("The side file '%s' stays as it is: it is %s, and there are no edits of '%s' to write.",
              qUtf8Printable(side_file), qUtf8Printable(owner), qUtf8Printable(photo));
        return replace_answer::leave;
    }
    if (!unattended())
    {
        const int answer = zev::message_box::question(
            services.window_widget(), tr("Replace file?"),
            tr("\"%1\" already exists.\nIt is %2.\nDo you want to replace it with the edits of this photo?")
                .arg(side_file, owner),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
        if (answer == QMessageBox::Yes)
        {
            qInfo("Replacing '%s' (%s) with the edits of '%s' as the user asked.", qUtf8Printable(side_file),
                  qUtf8Printable(owner), qUtf8Printable(photo));
            return replace_answer::replace;
        }
        qWarning("The edits of '%s' are not saved: '%s' is %s, and the user kept it.", qUtf8Printable(photo),
                 qUtf8Printable(side_file), qUtf8Printable(owner));
        return replace_answer::kept_by_user;
    }
    tell_side_file_left(side_file, tr("it is %1; the edits of \"%2\" are not saved").arg(owner, photo));
    outputs.tell_left_out();
    return replace_answer::leave;
}

void vel::side_file_keeper::tell_photo_changed_on_disk()
{
    const QString photo = editing.loaded_photo_path();
    const QString told = photo + QLatin1Char('\n') + editing.loaded_photo_identity().fingerprint;
    if (told == photo_change_told)
        return;
    photo_change_told = told;
    qWarning("'%s' changed on disk since it was read: its edits and outputs are saved as those of the picture "
             "shown (%s); the file now there opens as another picture.",
             qUtf8Printable(photo), qUtf8Printable(editing.loaded_photo_identity().fingerprint));
    if (outputs.collects_run_summary())
    {
        outputs.add_summary_line(
            tr("- %1: changed on disk since it was read; saved as the picture that was shown").arg(photo));
        return;
    }
    if (unattended())
        return;
    zev::message_box::warning(
        services.window_widget(), tr("Photo changed on disk"),
        tr("The photo\n\"%1\"\nchanged on disk since it was opened: another picture is there now.\nThe edits and "
           "outputs of the picture shown are saved as that picture's; the file now there opens as another "
           "picture when you open it.")
            .arg(photo),
        QMessageBox::Ok);
}

void vel::side_file_keeper::check_shown_photo_before_saving()
{
    if (shown.shown_photo_on_disk() == shown_photo::shown_photo_state::replaced)
        tell_photo_changed_on_disk();
}
