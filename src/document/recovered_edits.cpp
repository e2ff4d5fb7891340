// Edits kept aside at a stop, and offered again when their picture opens.
#include "src/document/recovered_edits.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>

#include <QAbstractButton>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QStandardPaths>

#include "src/document/brush_record.h"
#include "src/document/file_stamp.h"
#include "src/document/output_guard.h"
#include "src/document/side_file_look.h"
#include "src/document/picture_fingerprint.h"
#include "src/document/plane_fill.h"
#include "src/document/side_file.h"
#include "src/document/side_file_keeper.h"
#include "src/document/wait_beside.h"
#include "src/document/shown_photo.h"
#include "src/pipeline/editing_state.h"
#include "src/pipeline/mask_pipeline.h"
#include "toolkit/core/log_excerpt.h"
#include "toolkit/core/path_aside.h"
#include "toolkit/core/replace_file.h"
#include "toolkit/core/text.h"
#include "toolkit/core/unanswered_text.h"
#include "toolkit/image/decoder_client.h"
#include "toolkit/metadata/exiftool.h"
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

namespace
{
QString path_digest(const QString& photo, int length)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(QFileInfo(photo).absoluteFilePath().toUtf8(), QCryptographicHash::Sha1)
            .toHex()
            .left(length));
}

// What follows the picture's identity in a kept file's name: where the
// edits were made ("-at-" and a digest; not in names of earlier versions),
// the side file their window saw ("-on-" and a digest; not in names of
// earlier versions), which of its kept files it is ("-2" ...), ".brush".
// Captures both digests.
const QString name_ending =
    QStringLiteral("(?:-at-([0-9a-f]{8}))?(?:-on-([0-9a-f]{8}))?(?:-[0-9]{1,6})?\\.brush$");

// The picture's identity as a kept file's name has it.
QString kept_identity(const QString& photo, const QString& fingerprint)
{
    return fingerprint.isEmpty() ? QStringLiteral("unpinned-") + path_digest(photo, 16) : fingerprint;
}

// A kept file and the time it was last written.
struct kept_file
{
    QString path;
    QDateTime modified;
};

// The kept files (no links, no hidden temporaries) whose names end in the
// identity and a name ending, newest first (of two kept in the same
// instant, the higher number first). The folder is listed, and its files
// looked at, by the children kept for file calls: a data folder on a share
// that stopped answering holds one of them, never a thread of this process.
std::vector<kept_file> kept_files_with_times(const QString& identity)
{
    const QRegularExpression own(QLatin1Char('-') + QRegularExpression::escape(identity) + name_ending);
    const QString folder = recovered_edits_folder();
    std::vector<zev::folder_entry> entries;
    std::vector<kept_file> files;
    if (!zev::list_aside(QFile::encodeName(folder), entries))
        return files;
    for (const zev::folder_entry& entry : entries)
    {
        const QString name = QFile::decodeName(entry.name);
        if (entry.type != DT_REG || name.startsWith(QLatin1Char('.')) || !own.match(name).hasMatch())
            continue;
        const QString path = folder + QLatin1Char('/') + name;
        const zev::path_status look = zev::look_aside(QFile::encodeName(path));
        if (!look.answered)
            break;
        if (!look.exists || look.is_link || !S_ISREG(look.mode))
            continue;
        files.push_back({path, QDateTime::fromMSecsSinceEpoch(look.modified_seconds * 1000 +
                                                              look.modified_nanoseconds / 1000000)});
    }
    std::stable_sort(files.begin(), files.end(), [](const kept_file& one, const kept_file& other) {
        if (one.modified != other.modified)
            return one.modified > other.modified;
        const QString first = QFileInfo(one.path).fileName(), second = QFileInfo(other.path).fileName();
        return first.size() != second.size() ? first.size() > second.size() : first > second;
    });
    return files;
}

QStringList kept_files_of(const QString& identity)
{
    QStringList paths;
    for (const kept_file& file : kept_files_with_times(identity))
        paths << file.path;
    return paths;
}
}  // namespace

QString recovered_edits_file(const QString& photo, const QString& fingerprint, int number,
                             const QString& side_file_seen)
{
    QString name = QFileInfo(photo).fileName() + QLatin1Char('-') + kept_identity(photo, fingerprint);
    if (!fingerprint.isEmpty())
        name += QStringLiteral("-at-") + path_digest(photo, 8);
    if (!side_file_seen.isEmpty())
        name += QStringLiteral("-on-") + side_file_seen;
    if (number > 1)
        name += QLatin1Char('-') + QString::number(number);
    return recovered_edits_folder() + QLatin1Char('/') + name + QStringLiteral(".brush");
}

QStringList find_all_recovered_edits(const QString& fingerprint)
{
    // The fingerprint names no wildcard; only hidden temporaries begin with ".".
    return fingerprint.isEmpty() ? QStringList() : kept_files_of(fingerprint);
}

QString find_recovered_edits(const QString& fingerprint)
{
    const QStringList files = find_all_recovered_edits(fingerprint);
    return files.isEmpty() ? QString() : files.first();
}

QString recovered_edits_photo_name(const QString& kept_file, const QString& fingerprint)
{
    const QString name = QFileInfo(kept_file).fileName();
    const QRegularExpressionMatch ending =
        QRegularExpression(QLatin1Char('-') + QRegularExpression::escape(fingerprint) + name_ending).match(name);
    return ending.hasMatch() ? name.left(ending.capturedStart()) : name;
}

bool recovered_edits_made_at(const QString& kept_file, const QString& photo)
{
    const QRegularExpressionMatch where =
        QRegularExpression(QStringLiteral("-at-([0-9a-f]{8})(?:-on-[0-9a-f]{8})?(?:-[0-9]{1,6})?\\.brush$"))
            .match(kept_file);
    return !where.hasMatch() || where.captured(1) == path_digest(photo, 8);
}

QString side_file_seen_digest(const file_stamp& seen)
{
    const QString stamp = QStringLiteral("%1:%2").arg(seen.size).arg(
        seen.modified.isValid() ? seen.modified.toMSecsSinceEpoch() : qint64(-1));
    return QString::fromLatin1(
        QCryptographicHash::hash(stamp.toUtf8(), QCryptographicHash::Sha1).toHex().left(8));
}

bool recovered_edits_side_file_as_seen(const QString& kept_file, const file_stamp& now)
{
    const QRegularExpressionMatch seen =
        QRegularExpression(QStringLiteral("-on-([0-9a-f]{8})(?:-[0-9]{1,6})?\\.brush$")).match(kept_file);
    return !seen.hasMatch() || seen.captured(1) == side_file_seen_digest(now);
}

QString place_kept_file(const QString& temporary, const QString& photo, const QString& fingerprint,
                        const QString& side_file_seen)
{
    for (int number = 1; number < 10000; ++number)
    {
        const QString file = recovered_edits_file(photo, fingerprint, number, side_file_seen);
        const int error = zev::replace_with_if_as_seen(temporary, file, zev::replaced_file_seen());
        if (error == 0)
            return file;
        if (error != EEXIST)
            return QString();
    }
    return QString();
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

QString vel::side_file_keeper::keep_edits_aside(const vel::side_file_write_outcome& failed)
{
    const QString photo = editing.photo_path();
    if (photo.isEmpty())
        return QString();
    if (pipeline.document.brush().empty() || pipeline.document.brush().width() == 0)
    {
        const bool sized = !pipeline.image_input_rotated.empty() && pipeline.image_input_rotated.width() > 0;
        pipeline.document.fill_empty_brush(sized ? static_cast<int>(pipeline.image_input_rotated.width()) : 100,
                                           sized ? static_cast<int>(pipeline.image_input_rotated.height()) : 100);
    }
    // Edits of a picture that could not be pinned are kept all the same,
    // under a name that says so: nothing is lost, and they are offered only
    // as a picture's that could not be identified.
    const QString fingerprint = shown.read_fingerprint_of(photo);
    const bool unpinned = fingerprint.isEmpty();
    const std::string description = zev::to_hex(vel::to_packet(capture_brush_state(true)).serialize(false));
    // The side file these edits were made over, as this window last saw it:
    // another window that writes it meanwhile leaves a file these edits do
    // not hold, and the offer of them says so.
    const QString own_side_file = vel::brush_side_file(photo);
    const QString seen = vel::side_file_seen_digest(side_file_seen_path == own_side_file ? side_file_seen
                                                                                        : vel::file_stamp());
    // The folder is made beside the window, and the first name of the
    // photo's kept files that no file has is found there; the write goes
    // beside it too. A kept file is never replaced: the write takes its name
    // only where none is, and the next name where one came meanwhile.
    const QString folder = vel::recovered_edits_folder();
    struct free_name
    {
        bool made = false;
        int number = 1;
    };
    const auto found = std::make_shared<free_name>();
    bool kept =
        vel::write_beside(tr("Making the folder \"%1\".").arg(folder), [found, folder, photo, fingerprint, seen] {
            found->made = QDir().mkpath(folder);
            while (found->number < 10000 &&
                   QFileInfo::exists(vel::recovered_edits_file(photo, fingerprint, found->number, seen)))
                ++found->number;
        }) && found->made;
    QString file = vel::recovered_edits_file(photo, fingerprint, found->number, seen);
    if (kept)
        for (int number = found->number; number < found->number + 100; ++number)
        {
            file = vel::recovered_edits_file(photo, fingerprint, number, seen);
            // Not by the road the side file took (the tag tool reading the
            // planes from memory): where that road fails, this one must not.
            const vel::side_file_write_outcome written = write_brush_file(
                file, true, true, description, unpinned, zev::replaced_file_seen(), true,
                QFileInfo(photo).absoluteFilePath());
            kept = written.written();
            if (kept || written.what != vel::side_file_write_outcome::kind::target_taken)
                break;
        }
    const QString side_file = QFileInfo(own_side_file).absoluteFilePath();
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
    if ((unpinned || failed.what == vel::side_file_write_outcome::kind::photo_gone) && !failed.why.isEmpty())
        told += QLatin1Char(' ') + tr("The side file was not written: %1.").arg(failed.why);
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

// The kept files of a picture and their times, looked for beside the window,
// in the order they are offered: those made at the photo's path, then those
// made elsewhere, each newest first; then those kept at this path of a
// picture that could not be identified. Owned by the job: one given up
// still writes here.
struct kept_edits_look
{
    QStringList files;
    QList<QDateTime> times;
    QList<bool> unpinned;
};

// A look for the kept edits of one picture at one path, under way beside the
// window.
struct kept_edits_asking
{
    QString photo;
    QString fingerprint;
    QString folder;
    std::shared_ptr<kept_edits_look> look;
    std::shared_ptr<vel::job_beside> job;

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
    asking.job = std::make_shared<vel::job_beside>([look = asking.look, photo, fingerprint] {
        std::vector<vel::kept_file> pinned;
        if (!fingerprint.isEmpty())
            pinned = vel::kept_files_with_times(fingerprint);
        std::stable_partition(pinned.begin(), pinned.end(),
                              [&photo](const vel::kept_file& file) { return vel::recovered_edits_made_at(file.path, photo); });
        const std::vector<vel::kept_file> unpinned =
            photo.isEmpty() ? std::vector<vel::kept_file>() : vel::kept_files_with_times(vel::kept_identity(photo, QString()));
        for (const std::vector<vel::kept_file>* files : {&std::as_const(pinned), &unpinned})
            for (const vel::kept_file& file : *files)
            {
                look->files << file.path;
                look->times << file.modified;
                look->unpinned << (files == &unpinned);
            }
    });
    return asking;
}

// A copy of the photo's side file put among its kept edits, beside the
// window, while the file is still the one seen: true when it is there.
bool keep_side_file_aside(const QString& photo, const QString& fingerprint, const vel::file_stamp& seen)
{
    const QString side_file = vel::brush_side_file(photo);
    const QString folder = vel::recovered_edits_folder();
    const auto placed = std::make_shared<QString>();
    const bool answered = vel::write_beside(
        vel::side_file_keeper::tr("Keeping \"%1\" aside.").arg(QFileInfo(side_file).fileName()),
        [placed, side_file, folder, photo, fingerprint, seen] {
            if (!QDir().mkpath(folder))
                return;
            const QString temporary = zev::create_temporary_beside(folder + QStringLiteral("/kept.brush"));
            if (temporary.isEmpty())
                return;
            // The side file is read by the child kept for file calls: a
            // drive that stalls holds that child, never this thread.
            if (zev::copy_aside(QFile::encodeName(side_file), QFile::encodeName(temporary)) == 0 &&
                vel::file_stamp::of(side_file) == seen)
                *placed = vel::place_kept_file(temporary, photo, fingerprint, vel::side_file_seen_digest(seen));
            if (placed->isEmpty())
                zev::remove_file_aside(temporary);
        });
    if (!answered || placed->isEmpty())
        return false;
    qWarning("The edits of the side file '%s' were kept in '%s' before kept edits took their place.",
             qUtf8Printable(side_file), qUtf8Printable(*placed));
    return true;
}

// The photo kept edits were made on, as their file records it; empty where
// it does not (kept by an earlier version) or could not be read. Read beside
// the window: the data folder may lie on a share.
QString kept_edits_made_on(const QString& kept_file)
{
    const auto tags = std::make_shared<exif_tag_map>();
    if (!vel::wait_beside(vel::side_file_keeper::tr("Reading \"%1\".").arg(QFileInfo(kept_file).fileName()),
                          [tags, kept_file] { *tags = zev::exiftool::read_tags(kept_file, false, false); }))
        return QString();
    const auto found = tags->find(vel::output_mark_tag());
    if (found == tags->end() || QDir::isRelativePath(found->second))
        return QString();
    return zev::path_excerpt(found->second);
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

void vel::side_file_keeper::offer_recovered_edits()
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
    bool answered = false;
    {
        // The look ends just before the bound of a partner's command or a
        // load under way, never at it: a folder of kept edits that did not
        // answer is no failure of the photo, whose drive answered.
        const zev::decoder::waits_bound look_bound(
            zev::decoder::waits_bound::bounded(std::chrono::steady_clock::time_point::max()) -
                std::chrono::milliseconds(1),
            QString());
        answered =
            asking.job->wait(tr("Looking for kept edits of \"%1\".").arg(QFileInfo(photo).fileName()), &cancelled);
    }
    if (!answered)
    {
        if (cancelled)
            return;
        // Whichever deadline ended the look (its own, or a partner's command
        // whose photo took its time), the folder is not looked at again in
        // this run: each later photo would wait for it again.
        unanswered_kept_folder() = folder;
        const QString told =
            tr("%1; edits kept there when Veltrim was stopped are not offered until Veltrim starts again.")
                .arg(zev::did_not_answer_within(tr("The folder of kept edits \"%1\"").arg(folder),
                                                vel::outside_read_wait()));
        qWarning("%s", qUtf8Printable(told));
        if (!unattended())
            zev::message_box::warning(services.window_widget(), tr("Kept edits"), told, QMessageBox::Ok);
        return;
    }
    // Each kept file is offered in turn until one is taken up; those left
    // stay where they are, for a later open.
    for (int which = 0; which < look->files.size(); ++which)
    {
        const QString& file = look->files[which];
        if (recovered_edits_answered.insert(file).second &&
            offer_recovered_edits_file(file, look->times[which], look->unpinned[which]))
            return;
    }
}

bool vel::side_file_keeper::offer_recovered_edits_file(const QString& file, const QDateTime& kept_time,
                                                       bool unpinned)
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
    // Kept edits taken up replace the side file's when the photo is left.
    // Where that file holds edits the kept ones may not have (written after
    // them, or the edits of this copy of the picture when they were made on
    // another), the box says so and Enter leaves them; taken up all the
    // same, the side file's edits are kept aside in turn.
    const bool made_here = unpinned || vel::recovered_edits_made_at(file, photo);
    const vel::side_file_look side = look_at_own_side_file();
    const bool side_file_there = side.answered && side.regular();
    const bool side_file_newer = side_file_there && side.stamp.modified.isValid() && kept_time.isValid() &&
                                 side.stamp.modified > kept_time;
    // Written by someone else since the edits' window saw it (another window
    // on the photo whose write came first), maybe before they were kept.
    const bool side_file_rewritten =
        made_here && side_file_there && !vel::recovered_edits_side_file_as_seen(file, side.stamp);
    const bool side_file_at_stake = side_file_there && (side_file_newer || side_file_rewritten || !made_here);
    // Made on a copy elsewhere: the box names both paths, each once.
    const QString made_on = made_here ? QString() : kept_edits_made_on(file);
    QString caution;
    if (!made_here && made_on.isEmpty())
        caution += renamed ? tr("They were made on this picture at another path (a copy of it elsewhere).\n")
                           : tr("They were made on this picture at another path (a copy of it elsewhere), not "
                                "on \"%1\".\n")
                                 .arg(photo);
    else if (!made_here)
        caution += renamed ? tr("They were made on this picture at another path, \"%1\" (a copy of it "
                                "elsewhere).\n")
                                 .arg(made_on)
                           : tr("They were made on this picture at another path, \"%1\" (a copy of it "
                                "elsewhere), not on \"%2\".\n")
                                 .arg(made_on, photo);
    if (side_file_newer)
        caution += tr("The side file of \"%1\" is newer: it was written (%2) after these edits were kept.\n")
                       .arg(QFileInfo(photo).fileName(),
                            QLocale().toString(side.stamp.modified, QLocale::ShortFormat));
    else if (side_file_rewritten)
        caution += tr("The side file of \"%1\" holds edits of its own: someone else (another window?) wrote it "
                      "after the window that kept these edits read it.\n")
                       .arg(QFileInfo(photo).fileName());
    else if (side_file_at_stake)
        caution += tr("The side file of \"%1\" holds edits of its own.\n").arg(QFileInfo(photo).fileName());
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
                   .arg(made_here ? photo : edited, file, kept_at);
    const QString use = side_file_at_stake
                            ? tr("Use them: show the photo with those edits; the side file of \"%1\" gets them "
                                 "when you leave the photo, and its present edits are kept aside, offered like "
                                 "these.\n")
                            : tr("Use them: show the photo with those edits; the side file of \"%1\" gets them "
                                 "when you leave the photo.\n");
    // Asked at start, while the window is still being made, the box would
    // stand alone on the screen: the window shows first, with the photo the
    // question is about, and the box over it.
    QWidget* const window = services.window_widget();
    if (window != nullptr && !window->isVisible())
        window->show();
    zev::message_box box(
        QMessageBox::Question, tr("Kept edits: %1").arg(edited),
        what + caution + use.arg(QFileInfo(photo).fileName()) +
            tr("Leave them: show the photo as its side file has it; the kept edits stay where they are."),
        QMessageBox::NoButton, window);
    box.add_standard_buttons(QMessageBox::Yes | QMessageBox::No,
                             unpinned || !made_here || side_file_at_stake ? QMessageBox::No : QMessageBox::Yes);
    if (QAbstractButton* button = box.button(QMessageBox::Yes))
        button->setText(tr("&Use them"));
    if (QAbstractButton* button = box.button(QMessageBox::No))
        button->setText(tr("&Leave them"));
    if (box.exec_logged() != QMessageBox::Yes)
    {
        qInfo("The kept edits '%s' of '%s' were left where they are.", qUtf8Printable(file), qUtf8Printable(photo));
        return false;
    }
    if (side_file_at_stake && !keep_side_file_aside(photo, shown.read_fingerprint_of(photo), side.stamp))
    {
        zev::message_box::warning(
            services.window_widget(), tr("Kept edits: %1").arg(edited),
            tr("The edits in the side file of \"%1\" could not be kept aside, so the kept edits were not taken "
               "up; they stay in:\n\"%2\"")
                .arg(photo, file),
            QMessageBox::Ok);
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
    load_brush(file);
    side_file_seen_path = seen_path;
    side_file_seen = seen;
    brush_path = planes_path;
    brush_file_identity = planes_identity;
    side_file_unused_why = unused_why;
    recovered_edits_in_use = file;
    // Read from a file, yet not the photo's side file: the user took them up
    // as this photo's unsaved edits.
    pipeline.document.take_up_kept_edits();
    qInfo("The kept edits '%s' of '%s' are shown as its unsaved edits.", qUtf8Printable(file), qUtf8Printable(photo));
    return true;
}
