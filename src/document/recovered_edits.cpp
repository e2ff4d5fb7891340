// Edits kept aside at a stop, and offered again when their picture opens.
#include "src/document/recovered_edits.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <utility>

#include <QAbstractButton>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>

#include "src/document/brush_record.h"
#include "src/document/picture_fingerprint.h"
#include "src/document/plane_fill.h"
#include "src/document/side_file.h"
#include "src/document/side_file_keeper.h"
#include "src/document/wait_beside.h"
#include "src/document/shown_photo.h"
#include "src/pipeline/editing_state.h"
#include "src/pipeline/mask_pipeline.h"
#include "toolkit/core/text.h"
#include "toolkit/widgets/message_box.h"

namespace vel
{
namespace
{
std::atomic<bool> edits_outside_side_file{false};
}  // namespace

QString recovered_edits_folder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/unsaved");
}

QString recovered_edits_file(const QString& photo, const QString& fingerprint)
{
    QString identity = fingerprint;
    if (identity.isEmpty())
        identity = QStringLiteral("unpinned-") +
                   QString::fromLatin1(QCryptographicHash::hash(QFileInfo(photo).absoluteFilePath().toUtf8(),
                                                                QCryptographicHash::Sha1)
                                           .toHex()
                                           .left(16));
    return recovered_edits_folder() + QLatin1Char('/') + QFileInfo(photo).fileName() + QLatin1Char('-') + identity +
           QStringLiteral(".brush");
}

QString find_recovered_edits(const QString& fingerprint)
{
    if (fingerprint.isEmpty())
        return QString();
    const QDir folder(recovered_edits_folder());
    // The fingerprint names no wildcard; only hidden temporaries begin with ".".
    const QFileInfoList found =
        folder.entryInfoList({QStringLiteral("*-") + fingerprint + QStringLiteral(".brush")},
                             QDir::Files | QDir::NoSymLinks, QDir::Time);
    return found.isEmpty() ? QString() : found.first().absoluteFilePath();
}

QString recovered_edits_photo_name(const QString& kept_file, const QString& fingerprint)
{
    const QString name = QFileInfo(kept_file).fileName();
    const QString ending = QLatin1Char('-') + fingerprint + QStringLiteral(".brush");
    return name.endsWith(ending) ? name.left(name.size() - ending.size()) : name;
}

QString find_unpinned_recovered_edits(const QString& photo)
{
    if (photo.isEmpty())
        return QString();
    const QString file = recovered_edits_file(photo, QString());
    return QFileInfo(file).isFile() ? file : QString();
}

void note_edits_outside_side_file()
{
    edits_outside_side_file = true;
}

int exit_status_for_edits()
{
    return edits_outside_side_file ? edits_outside_side_file_status : 0;
}

void forget_edits_outside_side_file()
{
    edits_outside_side_file = false;
}
}  // namespace vel

QString vel::side_file_keeper::keep_edits_aside()
{
    const QString photo = editing.photo_path();
    if (photo.isEmpty())
        return QString();
    if (pipeline.image_mask_brush.empty() || pipeline.image_mask_brush.width() == 0)
    {
        const bool sized = !pipeline.image_input_rotated.empty() && pipeline.image_input_rotated.width() > 0;
        pipeline.image_mask_brush =
            vel::filled_plane(sized ? static_cast<int>(pipeline.image_input_rotated.width()) : 100,
                              sized ? static_cast<int>(pipeline.image_input_rotated.height()) : 100,
                              vel::plane_untouched);
    }
    // Edits of a picture that could not be pinned are kept all the same,
    // under a name that says so: nothing is lost, and they are offered only
    // as a picture's that could not be identified.
    const QString fingerprint = shown.read_fingerprint_of(photo);
    const bool unpinned = fingerprint.isEmpty();
    const QString file = vel::recovered_edits_file(photo, fingerprint);
    const std::string description = zev::to_hex(vel::to_packet(capture_brush_state(true)).serialize(false));
    // The folder is made beside the window; the write goes beside it too.
    const QString folder = QFileInfo(file).absolutePath();
    const auto made = std::make_shared<bool>(false);
    const bool kept = vel::write_beside(tr("Making the folder \"%1\".").arg(folder),
                                        [made, folder] { *made = QDir().mkpath(folder); }) &&
                      *made && write_brush_file(file, true, true, description, unpinned);
    const QString side_file = QFileInfo(vel::brush_side_file(photo)).absoluteFilePath();
    QString told;
    if (!kept)
        told = tr("The edits of \"%1\" are lost: neither its side file \"%2\" nor \"%3\" could be written.")
                   .arg(photo, side_file, file);
    else if (unpinned)
        told = tr("The edits of \"%1\" could not be written to its side file \"%2\"; they were kept in \"%3\", "
                  "as edits of a picture that could not be identified, and are offered when a photo at that path "
                  "is opened again.")
                   .arg(photo, side_file, file);
    else
        told = tr("The edits of \"%1\" could not be written to its side file \"%2\"; they were kept in \"%3\" and "
                  "are offered when the photo is opened again.")
                   .arg(photo, side_file, file);
    // Why, where the side file's failure was no write that failed.
    if ((unpinned || brush_write_photo_gone) && !brush_write_why.isEmpty())
        told += QLatin1Char(' ') + tr("The side file was not written: %1.").arg(brush_write_why);
    // Standard error reaches whoever stopped the program (a terminal, a
    // service's journal) even where nobody reads the log.
    qWarning("%s", qUtf8Printable(told));
    std::fprintf(stderr, "%s\n", qUtf8Printable(told));
    std::fflush(stderr);
    return kept ? file : QString();
}

namespace
{
// The folder of kept edits whose drive did not answer a look: it is not
// looked at again at every photo opened.
QString& unanswered_kept_folder()
{
    static QString folder;
    return folder;
}

// The kept files of a picture and their times, looked for beside the window.
// Owned by the job: one given up still writes here.
struct kept_edits_look
{
    QString files[2];
    QDateTime times[2];
};

// A look for the kept edits of one picture at one path, under way beside the
// window since started.
struct kept_edits_asking
{
    QString photo;
    QString fingerprint;
    QString folder;
    std::shared_ptr<kept_edits_look> look;
    std::shared_ptr<vel::job_beside> job;
    std::chrono::steady_clock::time_point started;

    bool asks_for(const QString& of_photo, const QString& of_fingerprint, const QString& in_folder) const
    {
        return job != nullptr && photo == of_photo && fingerprint == of_fingerprint && folder == in_folder;
    }
};

// This picture's kept edits first; then those kept at this path of a
// picture that could not be identified. Both are looked for in one look
// beside the window.
kept_edits_asking ask_for_kept_edits(const QString& photo, const QString& fingerprint)
{
    kept_edits_asking asking;
    asking.photo = photo;
    asking.fingerprint = fingerprint;
    asking.folder = vel::recovered_edits_folder();
    asking.look = std::make_shared<kept_edits_look>();
    asking.started = std::chrono::steady_clock::now();
    asking.job = std::make_shared<vel::job_beside>([look = asking.look, photo, fingerprint] {
        look->files[0] = vel::find_recovered_edits(fingerprint);
        look->files[1] = vel::find_unpinned_recovered_edits(photo);
        for (int which = 0; which < 2; ++which)
            if (!look->files[which].isEmpty())
                look->times[which] = QFileInfo(look->files[which]).lastModified();
    });
    return asking;
}

// The look started as the photo was read, taken by the offer after its load.
kept_edits_asking& early_kept_edits_look()
{
    static kept_edits_asking asking;
    return asking;
}
}  // namespace

void vel::side_file_keeper::start_looking_for_recovered_edits(const QString& photo)
{
    const QString fingerprint = shown.read_fingerprint_of(photo);
    if (photo.isEmpty() || vel::recovered_edits_folder() == unanswered_kept_folder())
        return;
    early_kept_edits_look() = ask_for_kept_edits(photo, fingerprint);
}

void vel::side_file_keeper::offer_recovered_edits(bool restore_auto_optimize)
{
    const QString photo = editing.photo_path();
    const QString fingerprint = shown.read_fingerprint_of(photo);
    const QString folder = vel::recovered_edits_folder();
    kept_edits_asking asking = std::exchange(early_kept_edits_look(), kept_edits_asking());
    if (folder == unanswered_kept_folder())
        return;
    // The look started as the photo was read has had the time its folder's
    // listing and side file took; without one, it starts now.
    if (!asking.asks_for(photo, fingerprint, folder))
        asking = ask_for_kept_edits(photo, fingerprint);
    const std::shared_ptr<kept_edits_look> look = asking.look;
    bool cancelled = false;
    if (!asking.job->wait(tr("Looking for kept edits of \"%1\".").arg(QFileInfo(photo).fileName()), &cancelled))
    {
        if (cancelled)
            return;
        // A partner's command whose photo folder took its time ends the look
        // before the folder of kept edits had its own: that folder is looked
        // at again at the next photo, and told of only when it had the time.
        if (std::chrono::steady_clock::now() - asking.started < std::chrono::seconds(vel::outside_read_seconds()))
        {
            qWarning("The kept edits of \"%s\" were not looked for: the time for the command ran out first. They "
                     "are looked for when the photo is opened again.",
                     qUtf8Printable(photo));
            return;
        }
        unanswered_kept_folder() = folder;
        const QString told =
            tr("The folder of kept edits \"%1\" did not answer within %2 s; edits kept there when Veltrim was "
               "stopped are not offered until Veltrim starts again.")
                .arg(folder)
                .arg(vel::outside_read_seconds());
        qWarning("%s", qUtf8Printable(told));
        if (!unattended())
            zev::message_box::warning(services.window_widget(), tr("Kept edits"), told, QMessageBox::Ok);
        return;
    }
    for (const bool unpinned : {false, true})
    {
        const QString& file = look->files[unpinned ? 1 : 0];
        if (!file.isEmpty() && recovered_edits_answered.insert(file).second &&
            offer_recovered_edits_file(file, look->times[unpinned ? 1 : 0], unpinned, restore_auto_optimize))
            return;
    }
}

bool vel::side_file_keeper::offer_recovered_edits_file(const QString& file, const QDateTime& kept_time,
                                                       bool unpinned, bool restore_auto_optimize)
{
    const QString photo = editing.photo_path();
    // The edits were made on the photo the kept file is named after; the
    // same picture may have come back under another name.
    const QString edited =
        unpinned ? QFileInfo(photo).fileName()
                 : vel::recovered_edits_photo_name(file, shown.read_fingerprint_of(photo));
    const bool renamed = edited != QFileInfo(photo).fileName();
    if (unattended())
    {
        qWarning("Edits of '%s' (the picture now at '%s') kept when the program was stopped are in '%s'; they are "
                 "offered when the photo is opened by hand.",
                 qUtf8Printable(edited), qUtf8Printable(photo), qUtf8Printable(file));
        return false;
    }
    const QString kept_at = QLocale().toString(kept_time, QLocale::ShortFormat);
    // Edits of a picture that could not be identified may be those of
    // another picture that had this name: Enter leaves them.
    QString what;
    if (unpinned)
        what = tr("Edits made on a picture at \"%1\" that could not be identified (it kept changing while it was "
                  "read) could not be written to a side file when Veltrim was stopped; they were kept in:\n\"%2\"\n"
                  "(%3)\nThey may be the edits of another picture that had this name.\n")
                   .arg(photo, file, kept_at);
    else if (renamed)
        what = tr("Edits made on \"%1\" that could not be written to its side file when Veltrim was stopped were "
                  "kept in:\n\"%2\"\n(%3)\nThey are edits of the picture now open as \"%4\": the same picture under "
                  "another name.\n")
                   .arg(edited, file, kept_at, photo);
    else
        what = tr("Edits of \"%1\" that could not be written to its side file when Veltrim was stopped were kept "
                  "in:\n\"%2\"\n(%3)\n")
                   .arg(photo, file, kept_at);
    zev::message_box box(
        QMessageBox::Question, tr("Kept edits: %1").arg(edited),
        what + tr("Use them: show the photo with those edits; the side file of \"%1\" gets them when you leave the "
                  "photo.\nLeave them: show the photo as its side file has it; the kept edits stay where they are.")
                   .arg(QFileInfo(photo).fileName()));
    box.add_standard_buttons(QMessageBox::Yes | QMessageBox::No, unpinned ? QMessageBox::No : QMessageBox::Yes);
    if (QAbstractButton* button = box.button(QMessageBox::Yes))
        button->setText(tr("Use them"));
    if (QAbstractButton* button = box.button(QMessageBox::No))
        button->setText(tr("Leave them"));
    if (box.exec_logged() != QMessageBox::Yes)
    {
        qInfo("The kept edits '%s' of '%s' were left where they are.", qUtf8Printable(file), qUtf8Printable(photo));
        return false;
    }
    // The kept file is read as a brush named from outside; the photo's own
    // side file stays what this window read of it, to be written over with
    // the kept edits when the photo is left.
    const QString seen_path = side_file_seen_path;
    const vel::file_stamp seen = side_file_seen;
    const QString planes_path = brush_path;
    const vel::file_identity planes_identity = brush_file_identity;
    const QString unused_why = side_file_unused_why;
    load_brush(restore_auto_optimize, file);
    side_file_seen_path = seen_path;
    side_file_seen = seen;
    brush_path = planes_path;
    brush_file_identity = planes_identity;
    side_file_unused_why = unused_why;
    recovered_edits_in_use = file;
    pipeline.brush_changed = true;
    pipeline.settings_changed = true;
    qInfo("The kept edits '%s' of '%s' are shown as its unsaved edits.", qUtf8Printable(file), qUtf8Printable(photo));
    return true;
}
