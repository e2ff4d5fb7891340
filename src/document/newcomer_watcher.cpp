// The new-file watcher: the photo folder under a file-system watcher, the
// files already known, the half-second upkeep of vanished folders and the
// detector that opens the files that arrive.
#include "src/document/newcomer_watch.h"

#include <algorithm>
#include <chrono>
#include <optional>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSignalBlocker>
#include <QTimer>

#include "src/document/file_stamp.h"
#include "src/document/kept_photo_listing.h"
#include "src/document/operation_guard.h"
#include "src/document/output_guard.h"
#include "src/document/output_saver.h"
#include "src/document/side_file_keeper.h"
#include "src/pipeline/editing_state.h"
#include "src/pipeline/mask_pipeline.h"
#include "src/settings/settings_keeper.h"
#include "src/settings/settings_keys.h"
#include "toolkit/core/steady_clock.h"
#include "toolkit/core/timer.h"
#include "toolkit/widgets/message_box.h"

namespace
{
qint64 newcomer_steady_now_ms()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(zev::steady_now().time_since_epoch()).count();
}
}  // namespace

void vel::newcomer_watch::refresh_known_files()
{
    known_photo_files = vel::kept_photo_files(photo_folder()).files;
}

void vel::newcomer_watch::look_after_watched_folders()
{
    if (folder_look_unanswered())
    {
        // A share that stopped answering holds the look, never the window.
        if (!not_answering_told && newcomer_wait_told.isEmpty())
        {
            not_answering_told = true;
            emit announce.newcomer_wait_changed(
                tr("The photo folder %1 is not answering; new files are looked for once it answers.")
                    .arg(QDir::toNativeSeparators(watched_photo_dir)));
        }
        return;
    }
    std::set<QString> folders;
    for (const QString& folder : watcher.directories())
        folders.insert(folder);
    if (!watched_photo_dir.isEmpty())
        folders.insert(watched_photo_dir);
    folders.insert(vanished_watch_dirs.begin(), vanished_watch_dirs.end());
    if (folders.empty())
        return;
    folder_looks.look(folders, host.timer_owner(),
                      [this](const std::map<QString, bool>& found) { take_folder_look(found); });
}

void vel::newcomer_watch::take_folder_look(const std::map<QString, bool>& found)
{
    // A folder watched or named since the look was asked is taken as it
    // stands; the next upkeep looks at it.
    const auto looked_at = [&found](const QString& folder) { return found.count(folder) != 0; };
    const auto exists = [&found](const QString& folder) {
        const auto entry = found.find(folder);
        return entry == found.end() || entry->second;
    };
    const QString watched = watched_photo_dir;
    if (not_answering_told && (watched.isEmpty() || looked_at(watched)))
    {
        not_answering_told = false;
        if (newcomer_wait_told.isEmpty())
            emit announce.newcomer_wait_changed(QString());
    }
    for (const QString& folder : watcher.directories())
        if (!exists(folder))
        {
            watcher.removePath(folder);
            vanished_watch_dirs.push_back(folder);
        }
    // The watcher forgets a folder that is deleted or moved by itself, so the
    // photo folder is also checked directly.
    if (!watched.isEmpty() && looked_at(watched) &&
        !watcher.directories().contains(watched, Qt::CaseSensitive))
    {
        const std::vector<QString>& vanished = vanished_watch_dirs;
        const bool pending = std::find(vanished.begin(), vanished.end(), watched) != vanished.end();
        if (!exists(watched))
        {
            if (!pending)
                vanished_watch_dirs.push_back(watched);
        }
        else if (!pending && watcher.addPath(watched))
            refresh_known_files();
    }
    for (auto entry = vanished_watch_dirs.begin(); entry != vanished_watch_dirs.end();)
    {
        if (!looked_at(*entry) || !exists(*entry))
        {
            ++entry;
            continue;
        }
        const QString folder = *entry;
        entry = vanished_watch_dirs.erase(entry);
        add_watched_directory(folder, 10);
        refresh_known_files();
    }
    // The detector that found the photo folder not answering looks again
    // now that it answers.
    if (detector_owed && !watched.isEmpty() && looked_at(watched) && exists(watched))
    {
        detector_owed = false;
        detect();
    }
}

void vel::newcomer_watch::detect()
{
    const QSignalBlocker blocker(watcher);
    if (!editing.edits().detect_newcomer)
    {
        newcomer_queue_busy = false;
        end_newcomer_wait();
        return;
    }
    // A window about to close opens nothing more.
    if (operations.close_waiting())
        return;
    // The newcomers wait until the running operation has ended.
    if (operations.refuses(vel::operation_request::open_newcomers))
    {
        operations.owe_newcomer_check();
        return;
    }
    newcomer_queue_stopping = false;
    const vel::operation_guard::scope operation(operations, vel::operation::newcomer_queue,
                                                [this] { newcomer_queue_stopping = true; });
    const vel::side_file_keeper::unattended_scope unattended_queue(brushes);
    zev::timer timer("newcomer_detector");
    // One file per round, in ascending path order, until a listing shows no
    // new file; each round takes the folder's listing as it is now.
    std::map<QString, newcomer_look> looks_before;
    for (;;)
    {
        std::map<QString, newcomer_look> looks;
        const std::optional<std::vector<QString>> fresh = fresh_newcomers(looks_before, looks);
        if (!fresh)
            return;
        if (fresh->empty())
        {
            newcomer_queue_busy = false;
            end_newcomer_wait();
            return;
        }
        limit_automatic_ai_mask(fresh->size());
        newcomer_queue_busy = true;
        // Files still being written wait for the next look; the others open
        // in name order.
        const QString file = next_quiet_newcomer(*fresh, looks);
        if (file.isEmpty())
            return;
        bool settled = false;
        const newcomer_round unfinished = hold_back_unfinished(file, settled);
        if (unfinished == newcomer_round::stop)
            return;
        if (unfinished == newcomer_round::next)
            continue;
        if (open_newcomer(file, looks[file].stamp, settled) == newcomer_round::stop)
            return;
    }
}

std::optional<std::vector<QString>> vel::newcomer_watch::fresh_newcomers(
    std::map<QString, newcomer_look>& looks_before, std::map<QString, newcomer_look>& looks)
{
    std::vector<QString> unknown;
    for (const QString& file : vel::kept_photo_files(photo_folder()).files)
        if (known_photo_files.count(file) == 0)
            unknown.push_back(file);
    // The files are looked at beside the window: a folder whose drive
    // stops answering holds that look, and waits for the upkeep to find
    // it answering again.
    if (!unknown.empty())
    {
        std::optional<std::map<QString, newcomer_look>> looked =
            look_at_newcomers(unknown, true, looks_before);
        if (!looked)
        {
            newcomer_queue_busy = false;
            folder_not_answering();
            return std::nullopt;
        }
        looks = std::move(*looked);
        for (const auto& [file, look] : looks)
            if (look.tags_read)
                looks_before[file] = look;
    }
    std::vector<QString> fresh;
    for (const QString& file : unknown)
    {
        const newcomer_look& look = looks[file];
        // An output or side file this program wrote is no new photo,
        // whatever path it was written by.
        if (look.written_by_this_program)
        {
            known_photo_files.insert(file);
            continue;
        }
        const auto unreadable = newcomers_unreadable.find(file);
        if (unreadable != newcomers_unreadable.end())
        {
            if (unreadable->second == look.stamp)
                continue;
            newcomers_unreadable.erase(unreadable);
        }
        fresh.push_back(file);
    }
    return fresh;
}

void vel::newcomer_watch::limit_automatic_ai_mask(std::size_t fresh_count)
{
    if (fresh_count > 36 && editing.edits().auto_ai_mask &&
        read_setting(stored, vel::setting::enable_newcomer_limiter))
    {
        // Its setting follows the editing state.
        emit announce.newcomer_limit_reached();
        zev::message_box::warning(services.window_widget(), tr("Auto AI Masking Disabled"),
                                  tr("A lot (>36) of new files have been detected and the automatic AI mask "
                                     "calculation checkbox has been disabled.\nYou can disable this cost saving "
                                     "feature in the settings."),
                                  QMessageBox::Ok);
    }
}

vel::newcomer_watch::newcomer_round vel::newcomer_watch::hold_back_unfinished(const QString& file, bool& settled)
{
    newcomer_sighting& sighting = newcomer_sightings[file];
    const qint64 settled_at_ms = sighting.since_ms + qint64(settled_quiet_periods) * newcomer_quiet_ms;
    settled = newcomer_steady_now_ms() >= settled_at_ms;
    // A picture whose bytes end before it does would open grey or cut
    // and be masked and saved so: it waits until it is whole, or until it
    // has stayed so for the settled quiet periods (some cameras and
    // programs write no end marker; the decoder then decides).
    if (!settled)
    {
        const std::optional<bool> cut_short = newcomer_cut_short(file);
        if (!cut_short)
        {
            newcomer_queue_busy = false;
            return newcomer_round::stop;
        }
        if (*cut_short)
        {
            sighting.not_before_ms = settled_at_ms;
            sighting.set_aside = true;
            qInfo("'%s' does not end as a whole picture does (a copy not yet finished, or a file written "
                  "without its end marker?); it opens once it does, or once it has stayed unchanged for about "
                  "%d seconds.",
                  qUtf8Printable(file), qRound(settled_quiet_periods * newcomer_quiet_ms / 1000.0));
            return newcomer_round::next;
        }
    }
    return newcomer_round::open;
}

vel::newcomer_watch::newcomer_round vel::newcomer_watch::open_newcomer(const QString& file,
                                                                       vel::file_stamp stamp_before_read,
                                                                       bool settled)
{
    const bool auto_save_after = read_setting(stored, vel::setting::auto_save_only_when_loading);
    // Read again because it changed while it was read: what was made of
    // the incomplete read (its output, a side file with its AI mask) is
    // not kept, unless the user edited it meanwhile.
    const bool read_again = editing.photo_path() == file;
    if (!leave_current_photo_for(file, read_again, auto_save_after))
        return newcomer_round::stop;
    services.observe(QStringLiteral("load_photo ") + file);
    bool readable = true;
    operations.run_own_step([&] { readable = host.load_newcomer(file); });
    saved_before_unreadable = readable ? QString() : editing.photo_path();
    const std::optional<std::map<QString, newcomer_look>> after_read = look_at_newcomers({file}, false);
    if (!after_read)
    {
        // What the file is now is unknown: it is new again once the
        // folder answers.
        if (readable)
            known_photo_files.erase(file);
        newcomer_queue_busy = false;
        folder_not_answering();
        return newcomer_round::stop;
    }
    const vel::file_stamp stamp_after_read = after_read->at(file).stamp;
    if (!readable)
        return set_aside_unreadable(file, stamp_after_read, settled);
    return take_opened_newcomer(file, stamp_before_read, stamp_after_read, auto_save_after);
}

bool vel::newcomer_watch::leave_current_photo_for(const QString& file, bool read_again, bool auto_save_after)
{
    // Edits that cannot be written keep the current photo: the new files
    // wait, the person is told why once, and the next quiet period tries
    // again.
    const std::size_t side_files_told = brushes.side_files_told_count();
    if ((!read_again || pipeline.document.changed()) &&
        !brushes.save_before_leaving(false).may_leave())
    {
        tell_newcomer_waits(file, brushes.side_files_told_count() > side_files_told);
        newcomer_queue_busy = false;
        arm_newcomer_recheck(std::max(newcomer_quiet_ms, 1));
        return false;
    }
    end_newcomer_wait();
    // Saved before an earlier try of a newcomer not readable yet, and
    // unchanged since: not saved again before each later try.
    const bool outgoing_saved = !saved_before_unreadable.isEmpty() &&
                                saved_before_unreadable == editing.photo_path() &&
                                !pipeline.document.changed();
    if (!auto_save_after && !read_again && !outgoing_saved)
        outputs.auto_save();
    return true;
}

vel::newcomer_watch::newcomer_round vel::newcomer_watch::set_aside_unreadable(const QString& file,
                                                                              const vel::file_stamp& stamp_after_read,
                                                                              bool settled)
{
    // Nobody is asked: a file still arriving or not readable yet is
    // looked at again after the next quiet period, one that stayed
    // the same through the settled periods once it changes.
    if (settled)
    {
        newcomers_unreadable[file] = stamp_after_read;
        newcomer_sightings.erase(file);
        qWarning("'%s' cannot be read as a picture; it is opened when it changes.", qUtf8Printable(file));
        services.show_status(tr("Couldn't open new file \"%1\"; it is opened when it changes.")
                             .arg(QFileInfo(file).fileName()));
    }
    else
    {
        newcomer_sighting& retry = newcomer_sightings[file];
        retry.not_before_ms = newcomer_steady_now_ms() + std::max(newcomer_quiet_ms, 1);
        retry.set_aside = true;
        qInfo("'%s' cannot be read yet; it is looked at again after the next quiet period.",
              qUtf8Printable(file));
    }
    if (newcomer_queue_stopping || !editing.edits().detect_newcomer)
    {
        newcomer_queue_busy = false;
        return newcomer_round::stop;
    }
    return newcomer_round::next;
}

vel::newcomer_watch::newcomer_round vel::newcomer_watch::take_opened_newcomer(
    const QString& file, const vel::file_stamp& stamp_before_read, const vel::file_stamp& stamp_after_read,
    bool auto_save_after)
{
    const bool changed_while_read = stamp_after_read != stamp_before_read && stamp_after_read.size >= 0;
    services.update_images(false);
    if (auto_save_after && !changed_while_read)
        outputs.auto_save();
    // What the update marked belongs to no edit, and no read or write
    // follows to settle it: marked here. A load that did not happen leaves
    // the current photo's marks alone.
    if (editing.photo_path() == file)
    {
        pipeline.document.mark_stored();
    }
    if (changed_while_read)
    {
        // The load counted it as known: it is new again until read whole.
        known_photo_files.erase(file);
        qInfo("'%s' changed while it was read; it is read again once it stays the same.", qUtf8Printable(file));
    }
    else
    {
        known_photo_files.insert(file);
        newcomer_sightings.erase(file);
    }
    // The files still waiting stay unopened when the window closes.
    if (newcomer_queue_stopping || !editing.edits().detect_newcomer)
    {
        newcomer_queue_busy = false;
        return newcomer_round::stop;
    }
    return newcomer_round::next;
}

void vel::newcomer_watch::tell_newcomer_waits(const QString& file, bool told_in_its_own_box)
{
    const QString photo = editing.photo_path();
    const QString why = brushes.unsaved_edits_reason();
    const QString text = tr("New photo %1 waits: the edits of %2 could not be written \u2014 %3")
                             .arg(QFileInfo(file).fileName(), QFileInfo(photo).fileName(), why);
    emit announce.newcomer_wait_changed(text);
    const QString told = photo + QLatin1Char('\n') + why;
    if (told == newcomer_wait_told)
        return;
    newcomer_wait_told = told;
    if (told_in_its_own_box)
        return;
    zev::message_box::warning(
        services.window_widget(), tr("New photo waits: %1").arg(QFileInfo(file).fileName()),
        tr("The new photo\n\"%1\"\nis not opened yet: the edits of\n\"%2\"\ncould not be written: %3.\nThe photo "
           "stays open with its edits, and the new photo opens once they are written. Remove the cause, or "
           "step to another photo to decide about the edits.")
            .arg(file, photo, why),
        QMessageBox::Ok);
}

void vel::newcomer_watch::end_newcomer_wait()
{
    if (newcomer_wait_told.isEmpty())
        return;
    newcomer_wait_told.clear();
    emit announce.newcomer_wait_changed(QString());
}
