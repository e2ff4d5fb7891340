#include "src/document/newcomer_watch.h"

#include <algorithm>
#include <chrono>
#include <memory>

#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include "src/document/output_guard.h"
#include "src/document/output_saver.h"
#include "src/document/path_look.h"
#include "src/document/picture_completeness.h"
#include "src/document/wait_beside.h"
#include "toolkit/core/log_excerpt.h"
#include "toolkit/core/steady_clock.h"

vel::newcomer_host::~newcomer_host() = default;

vel::newcomer_watch::newcomer_watch(newcomer_host& host, window_services& services, editing_state& editing,
                                    mask_pipeline& pipeline, operation_guard& operations, side_file_keeper& brushes,
                                    output_saver& outputs, settings_keeper& stored)
    : host(host), services(services), editing(editing), pipeline(pipeline), operations(operations),
      brushes(brushes), outputs(outputs), stored(stored)
{
}

vel::newcomer_watch::~newcomer_watch() = default;

void vel::newcomer_watch::add_watched_directory(const QString& folder, int tries, int attempt)
{
    if (watcher.directories().contains(folder))
        return;
    // The folder is looked at beside the window first, and only one that
    // answered is added (its watch is added beside the window too). One that
    // did not is left to the half-second upkeep, whose look beside the window
    // adds it once it answers.
    const vel::path_look look =
        vel::look_at_path(folder, tr("Looking at the folder \"%1\".").arg(QDir::toNativeSeparators(folder)));
    if (!look.answered)
    {
        qWarning("The folder '%s' did not answer; it is watched for new files once it answers.",
                 qUtf8Printable(zev::log_excerpt(folder)));
        if (std::find(vanished_watch_dirs.begin(), vanished_watch_dirs.end(), folder) == vanished_watch_dirs.end())
            vanished_watch_dirs.push_back(folder);
        return;
    }
    if (look.is_dir && watcher.addPath(folder))
        return;
    const QByteArray name = folder.toUtf8();
    if (attempt >= tries)
    {
        qDebug("Failed to add '%s' to newcomer watcher after %d tries (target exists: %d). Giving up.",
               name.constData(), tries, int(look.is_dir));
        return;
    }
    qDebug("Failed to add '%s' to newcomer watcher (try %d/%d, target exists: %d).", name.constData(), attempt, tries,
           int(look.is_dir));
    // The window goes on meanwhile; a photo of another folder ends the retries.
    ++watch_retries_armed[folder];
    QTimer::singleShot(100, host.timer_owner(), [this, folder, tries, attempt] {
        if (--watch_retries_armed[folder] <= 0)
            watch_retries_armed.erase(folder);
        if (folder == watched_photo_dir)
            add_watched_directory(folder, tries, attempt + 1);
        else
            watch_retries_dropped.insert(folder);
    });
}

void vel::newcomer_watch::watch_photo_folder(const QString& folder)
{
    if (!watcher.directories().contains(folder, Qt::CaseSensitive))
        add_watched_directory(folder, 10);
}

void vel::newcomer_watch::stop_watching(const QString& folder)
{
    watcher.removePath(folder);
}

void vel::newcomer_watch::note_own_output(const QString& file)
{
    const QString photo_folder = this->photo_folder();
    if (photo_folder.isEmpty())
        return;
    const QFileInfo target(file);
    const QString folder = target.absolutePath();
    // Whether it goes into the photo folder by whatever path asks the drive:
    // beside the window, and only briefly, as the write that follows waits
    // for the drive itself. Unanswered, the name is noted all the same: a
    // photo of that name not opened as a newcomer is the lesser harm than an
    // output opened as one.
    const auto same = std::make_shared<bool>(false);
    vel::job_beside look([same, folder, photo_folder] { *same = vel::is_same_place(folder, photo_folder); });
    if (!look.wait_quietly(vel::show_quiet) || *same)
        known_photo_files.insert(QDir(photo_folder).absoluteFilePath(target.fileName()));
}

QString vel::newcomer_watch::next_quiet_newcomer(const std::vector<QString>& fresh,
                                                 const std::map<QString, newcomer_look>& looks)
{
    const qint64 now_ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(zev::steady_now().time_since_epoch()).count();
    std::map<QString, newcomer_sighting> seen;
    QString next;
    bool held_back = false;
    qint64 next_look_ms = -1;
    // fresh is in name order: the first file that may open is the one, and a
    // file still being written holds back every larger name.
    for (const QString& file : fresh)
    {
        const auto looked = looks.find(file);
        const vel::file_stamp stamp = looked != looks.end() ? looked->second.stamp : vel::file_stamp();
        const auto earlier = newcomer_sightings.find(file);
        newcomer_sighting sighting{stamp, now_ms, 0, false};
        if (earlier != newcomer_sightings.end() && earlier->second.stamp == stamp)
            sighting = earlier->second;
        seen[file] = sighting;
        const qint64 wait_ms = std::max(sighting.since_ms + newcomer_quiet_ms, sighting.not_before_ms) - now_ms;
        if (wait_ms <= 0)
        {
            if (next.isEmpty() && !held_back)
                next = file;
            continue;
        }
        if (!sighting.set_aside)
            held_back = true;
        if (next_look_ms < 0 || wait_ms < next_look_ms)
            next_look_ms = wait_ms;
    }
    newcomer_sightings = std::move(seen);
    if (next.isEmpty() && next_look_ms >= 0)
        arm_newcomer_recheck(next_look_ms);
    return next;
}

void vel::newcomer_watch::arm_newcomer_recheck(qint64 after_ms)
{
    if (newcomer_recheck_armed)
        return;
    newcomer_recheck_armed = true;
    QTimer::singleShot(int(after_ms), host.timer_owner(), [this] {
        newcomer_recheck_armed = false;
        detect();
    });
}

std::optional<std::map<QString, vel::newcomer_watch::newcomer_look>>
vel::newcomer_watch::look_at_newcomers(const std::vector<QString>& files, bool ask_owner,
                                       const std::map<QString, newcomer_look>& looks_before)
{
    using looks = std::map<QString, newcomer_look>;
    // Owned by the job: a look given up still writes here when it ends.
    const auto found = std::make_shared<looks>();
    const QString folder = photo_folder();
    if (!vel::wait_beside(tr("Looking at the new files in \"%1\".").arg(QDir::toNativeSeparators(folder)),
                          [found, files, ask_owner, looks_before] {
                              for (const QString& file : files)
                              {
                                  newcomer_look& look = (*found)[file];
                                  // Taken before the tags are read: a file
                                  // changed meanwhile shows another stamp at
                                  // the next look, and is read again.
                                  look.stamp = vel::file_stamp::of(file);
                                  if (!ask_owner)
                                      continue;
                                  if (vel::is_written_in_this_session(file))
                                  {
                                      look.written_by_this_program = true;
                                      continue;
                                  }
                                  const auto before = looks_before.find(file);
                                  look.tags_read = true;
                                  look.marked = before != looks_before.end() && before->second.tags_read &&
                                                        look.stamp.size >= 0 && before->second.stamp == look.stamp
                                                    ? before->second.marked
                                                    : vel::carries_mark_of_this_program(file);
                                  look.written_by_this_program = look.marked;
                              }
                          }))
        return std::nullopt;
    return std::move(*found);
}

void vel::newcomer_watch::folder_not_answering()
{
    detector_owed = true;
    qWarning("The photo folder '%s' did not answer the look at its new files; they are looked at once it answers.",
             qUtf8Printable(photo_folder()));
    if (newcomer_wait_told.isEmpty())
    {
        not_answering_told = true;
        emit announce.newcomer_wait_changed(
            tr("The photo folder %1 is not answering; new files are looked for once it answers.")
                .arg(QDir::toNativeSeparators(photo_folder())));
    }
}

std::optional<bool> vel::newcomer_watch::newcomer_cut_short(const QString& file)
{
    const auto cut = std::make_shared<bool>(false);
    bool cancelled = false;
    if (!vel::wait_beside(tr("Looking whether \"%1\" is whole.").arg(QFileInfo(file).fileName()),
                          [cut, file] { *cut = vel::picture_cut_short(file); }, &cancelled))
    {
        // A file that could not be read through in time is not whole yet.
        if (!cancelled)
            return true;
        return std::nullopt;
    }
    return *cut;
}
