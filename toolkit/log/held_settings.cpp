#include "toolkit/log/held_settings.h"

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtDebug>

#include "toolkit/core/detached_thread.h"
#include "toolkit/core/file_read_aside.h"
#include "toolkit/core/path_aside.h"
#include "toolkit/core/replace_file.h"
#include "toolkit/core/unanswered_text.h"
#include "toolkit/log/held_settings_folders.h"
#include "toolkit/log/run_folders.h"

namespace zev
{
namespace
{
// Which folder it is: one removed and made again under its name (by a
// cleaner of the memory folder, then by a store's sync) is another.
struct folder_identity
{
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const folder_identity& other) const
    {
        return device == other.device && inode == other.inode;
    }
};

// Made beside the copy when it is whole: a folder made again, or a copy an
// age cleaner removed (its mark is older, and goes first), lacks it.
QString whole_mark_of(const QString& folder)
{
    return folder + QStringLiteral("/.veltrim-copy-whole");
}

std::optional<folder_identity> identity_of(const QString& folder)
{
    struct stat status;
    if (::lstat(QFile::encodeName(folder).constData(), &status) != 0 || !S_ISDIR(status.st_mode))
        return std::nullopt;
    return folder_identity{status.st_dev, status.st_ino};
}

// Shared with the writer's thread, which is never joined: it lives as long
// as the process (a write stuck with its child ends with it).
struct held_state
{
    std::mutex mutex;
    std::condition_variable changed;
    QString held_file;  // the copy every store of the run uses
    QString target;     // its place; empty: nothing is written back
    // The folder of the copy as it was made: while it is the same, only
    // this run's stores changed the copy.
    QString held_folder;
    std::optional<folder_identity> held_folder_identity;
    QByteArray last_queued;
    // The held copy as its place last had it from this run (or as the start
    // read it): what changed since is what this run changed.
    QByteArray baseline;
    std::optional<QByteArray> pending;
    bool writing = false;
    bool writer_started = false;
    bool failed = false;
    bool failure_told = false;
    bool copy_lost_told = false;
    // Told of a failed write back on its own thread.
    QPointer<QObject> failure_context;
    std::function<void(const QString& file, const QString& why)> failure_listener;
};

held_state& state()
{
    static held_state* const shared = new held_state;
    return *shared;
}

// The folder of this run's copies. Removed, with them, when the process
// ends normally or the settings are held again (tests).
std::unique_ptr<QTemporaryDir>& copies_folder()
{
    static std::unique_ptr<QTemporaryDir> folder;
    return folder;
}

// An errno as the system says it; a kept child that did not answer as such.
QString error_text(int error)
{
    if (error == ETIMEDOUT)
        return did_not_answer_within(QStringLiteral("its drive"), std::chrono::milliseconds(path_calls_patience()));
    return qt_error_string(error);
}

enum class read_outcome
{
    read,
    absent,
    unanswered
};

// A file's bytes through the child kept for reads: a share that stalls holds
// that child, and the start waits no longer than the deadline.
read_outcome read_before(const QString& path, std::chrono::steady_clock::time_point deadline, QByteArray* bytes)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0)
        return read_outcome::unanswered;
    file_read_aside file(path, left);
    if (!file.open(QIODevice::ReadOnly))
        // A file that is not there fails at once; one that did not answer
        // fails at the deadline.
        return std::chrono::steady_clock::now() >= deadline ? read_outcome::unanswered : read_outcome::absent;
    *bytes = file.readAll();
    if (*bytes == QByteArray() && file.size() > 0)
        return read_outcome::unanswered;
    return bytes->size() == file.size() ? read_outcome::read : read_outcome::unanswered;
}

// Writes a new file of bytes and reads it back: true only when it holds
// them. A full drive fails here, at the flush or the close, and not later
// as a file that reads empty.
bool write_whole(const QString& path, const QByteArray& bytes)
{
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || file.write(bytes) != bytes.size() ||
            !file.flush())
            return false;
        file.close();
        if (file.error() != QFileDevice::NoError)
            return false;
    }
    QFile back(path);
    return back.open(QIODevice::ReadOnly) && back.readAll() == bytes;
}

// The settings this run changed since baseline (values set, and keys
// removed when with_removals) put into the file as it is now: another
// instance's changes written since stay, as QSettings' own sync keeps them.
// Through QSettings on copies in a folder of this machine, so that the
// format is its own. Nothing when a step failed (*why says which).
std::optional<QByteArray> merged(const QByteArray& now_there, const QByteArray& baseline, const QByteArray& held,
                                 bool with_removals, QString* why)
{
    QTemporaryDir folder;
    if (!folder.isValid())
    {
        *why = QStringLiteral("no folder to merge it in: %1").arg(folder.errorString());
        return std::nullopt;
    }
    const QString before_path = folder.filePath(QStringLiteral("before.conf"));
    const QString after_path = folder.filePath(QStringLiteral("after.conf"));
    const QString out_path = folder.filePath(QStringLiteral("out.conf"));
    if (!write_whole(before_path, baseline) || !write_whole(after_path, held) || !write_whole(out_path, now_there))
    {
        *why = QStringLiteral("it could not be merged in '%1' (is its drive full?)").arg(folder.path());
        return std::nullopt;
    }
    {
        const QSettings before(before_path, QSettings::IniFormat);
        const QSettings after(after_path, QSettings::IniFormat);
        QSettings out(out_path, QSettings::IniFormat);
        for (const QString& key : after.allKeys())
            if (!before.contains(key) || before.value(key) != after.value(key))
                out.setValue(key, after.value(key));
        if (with_removals)
            for (const QString& key : before.allKeys())
                if (!after.contains(key))
                    out.remove(key);
        out.sync();
        // A copy or file that does not read as settings removes nothing.
        if (before.status() != QSettings::NoError || after.status() != QSettings::NoError ||
            out.status() == QSettings::FormatError)
        {
            *why = QStringLiteral("it or its copy could not be read as settings");
            return std::nullopt;
        }
        if (out.status() != QSettings::NoError)
        {
            *why = QStringLiteral("it could not be merged in '%1' (is its drive full?)").arg(folder.path());
            return std::nullopt;
        }
    }
    QFile file(out_path);
    if (!file.open(QIODevice::ReadOnly))
    {
        *why = file.errorString();
        return std::nullopt;
    }
    return file.readAll();
}

// Writes one held copy to its place: the folders it needs, the file as it is
// there now with this run's changes, each step made by the children kept
// for file calls. Empty, or why it could not, in the system's words.
QString write_to_place(const QString& target, const QByteArray& baseline, const QByteArray& held,
                       bool with_removals)
{
    const QString folder = QFileInfo(target).absolutePath();
    const QString above = QFileInfo(folder).absolutePath();
    for (const QString& needed : {above, folder})
    {
        const path_status look = look_aside(QFile::encodeName(needed));
        if (!look.answered)
            return error_text(ETIMEDOUT);
        if (look.exists && !S_ISDIR(look.mode))
            return QStringLiteral("'%1': %2").arg(needed, error_text(ENOTDIR));
        const int made = look.exists ? 0 : make_folder_aside(QFile::encodeName(needed));
        if (made != 0)
            return QStringLiteral("'%1': %2").arg(needed, error_text(made));
    }
    const path_status there = look_aside(QFile::encodeName(target));
    if (!there.answered)
        return error_text(ETIMEDOUT);
    QByteArray now_there;
    if (there.exists)
    {
        file_read_aside file(target, std::chrono::milliseconds(path_calls_patience()));
        if (!file.open(QIODevice::ReadOnly))
            return file.errorString();
        now_there = file.readAll();
        if (now_there.size() != file.size())
            return QStringLiteral("the file there could not be read whole");
    }
    QString why;
    const std::optional<QByteArray> bytes = merged(now_there, baseline, held, with_removals, &why);
    if (!bytes)
        return why;
    write_failure failure;
    if (!write_file_replacing(target, *bytes, &failure))
        return failure.error != 0 ? error_text(failure.error) : QStringLiteral("the write failed");
    return QString();
}

void write_in_turn()
{
    held_state& held = state();
    std::unique_lock<std::mutex> lock(held.mutex);
    for (;;)
    {
        held.changed.wait(lock, [&held] { return held.pending.has_value(); });
        const QByteArray bytes = std::move(*held.pending);
        held.pending.reset();
        held.writing = true;
        const QString target = held.target;
        const QByteArray baseline = held.baseline;
        // A key leaves the place only when a store of this run removed it:
        // a copy whose folder was removed under the run (and made again by
        // a store's sync) lacks keys no store removed. Once written without
        // removals, the copy made again is the one the next changes go by.
        const std::optional<folder_identity> identity_now = identity_of(held.held_folder);
        const bool copy_whole = held.held_folder_identity && identity_now == held.held_folder_identity &&
                                QFileInfo::exists(whole_mark_of(held.held_folder));
        const bool tell_copy_lost = !copy_whole && !held.copy_lost_told;
        held.copy_lost_told = held.copy_lost_told || !copy_whole;
        const QString held_folder = held.held_folder;
        lock.unlock();
        if (tell_copy_lost)
            qWarning("The copy of the settings in '%s' was removed during the run: the settings it lacks stay in '%s'.",
                     qUtf8Printable(held_folder), qUtf8Printable(target));
        const QString why = write_to_place(target, baseline, bytes, copy_whole);
        lock.lock();
        held.writing = false;
        if (why.isEmpty())
        {
            held.baseline = bytes;
            held.failed = false;
            if (!copy_whole && identity_now && write_whole(whole_mark_of(held_folder), QByteArray()))
                held.held_folder_identity = identity_now;
        }
        else
        {
            held.failed = true;
            // Written again with the next change.
            held.last_queued.clear();
            if (!held.failure_told)
            {
                held.failure_told = true;
                qWarning("The settings could not be written to '%s' (%s); they are tried again at the next change.",
                         qUtf8Printable(target), qUtf8Printable(why));
            }
            if (held.failure_context && held.failure_listener)
                QMetaObject::invokeMethod(
                    held.failure_context,
                    [listener = held.failure_listener, target, why] { listener(target, why); },
                    Qt::QueuedConnection);
        }
        held.changed.notify_all();
    }
}

// Whether the folder lies on a file system in memory that this user may
// write to.
bool in_memory(const QString& folder)
{
    struct statfs system;
    const QByteArray path = QFile::encodeName(folder);
    return !folder.isEmpty() && ::statfs(path.constData(), &system) == 0 &&
           (system.f_type == TMPFS_MAGIC || system.f_type == RAMFS_MAGIC) && ::access(path.constData(), W_OK | X_OK) == 0;
}

// The folders held copies may be in, the memory folder first; each once.
QStringList copies_folder_places()
{
    QStringList places;
    for (const QString& folder : {memory_folder(), QDir::tempPath()})
        if (!folder.isEmpty() && !places.contains(QDir::cleanPath(folder)))
            places << QDir::cleanPath(folder);
    return places;
}

// Where earlier runs may have made their copies: also a memory folder this
// run does not use (their runtime folder may have been another).
QStringList places_of_earlier_copies()
{
    QStringList places = copies_folder_places();
    for (const QString& folder : {qEnvironmentVariable("XDG_RUNTIME_DIR"), QStringLiteral("/dev/shm")})
        if (!folder.isEmpty() && !places.contains(QDir::cleanPath(folder)))
            places << QDir::cleanPath(folder);
    return places;
}

// A new folder in place with every copy in it whole; nothing when the
// folder or a copy could not be made whole there (a full memory folder):
// what was made is removed.
std::unique_ptr<QTemporaryDir> make_copies_in(const QString& place,
                                              const std::vector<std::pair<QString, QByteArray>>& copies)
{
    auto folder = std::make_unique<QTemporaryDir>(held_folder_template(place));
    if (!folder->isValid())
    {
        qWarning("No folder for the copies of the settings can be made in '%s': %s", qUtf8Printable(place),
                 qUtf8Printable(folder->errorString()));
        return nullptr;
    }
    for (const auto& [name, bytes] : copies)
    {
        const QString copy = folder->path() + QLatin1Char('/') + name;
        if (!QDir().mkpath(QFileInfo(copy).absolutePath()) || !write_whole(copy, bytes))
        {
            qWarning("The settings file '%s' could not be copied whole to '%s' (is its drive full?).",
                     qUtf8Printable(name), qUtf8Printable(copy));
            return nullptr;
        }
    }
    return folder;
}
}  // namespace

QString memory_folder()
{
    // The stores sync their copies on the window's thread, and the lock file
    // Qt takes for each sync is flushed to its drive (fdatasync): on a disk
    // that waits for the disk, in memory it does not. The user's runtime
    // folder first, then the shared memory folder; the temporary folder when
    // neither is in memory.
    for (const QString& folder : {qEnvironmentVariable("XDG_RUNTIME_DIR"), QStringLiteral("/dev/shm")})
        if (in_memory(folder))
            return folder;
    return QDir::tempPath();
}

bool hold_user_settings(const QStringList& applications, std::chrono::milliseconds deadline)
{
    const QString configuration = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    const QString organisation = QCoreApplication::organizationName();
    if (configuration.isEmpty() || organisation.isEmpty() || applications.isEmpty())
        return true;
    // Runs that were killed left their copies: they hold memory until the
    // machine starts again.
    remove_held_folders_of_ended_runs_beside(places_of_earlier_copies());
    QStringList names;
    for (const QString& application : applications)
        names << organisation + QLatin1Char('/') + application + QStringLiteral(".conf");
    names << organisation + QStringLiteral(".conf");
    const auto ends = std::chrono::steady_clock::now() + deadline;
    QString unanswered;
    QByteArray own_bytes;
    std::vector<std::pair<QString, QByteArray>> copies;
    for (const QString& name : names)
    {
        QByteArray bytes;
        const read_outcome outcome = read_before(configuration + QLatin1Char('/') + name, ends, &bytes);
        if (outcome == read_outcome::unanswered)
        {
            unanswered = configuration + QLatin1Char('/') + name;
            break;
        }
        if (name == names.first())
            own_bytes = bytes;
        if (outcome == read_outcome::read)
            copies.emplace_back(name, bytes);
    }
    if (!unanswered.isEmpty())
    {
        // Every store starts empty, and nothing is written over the files.
        copies.clear();
        qWarning("%s: this run starts with the default settings, and its changes are not written over the settings "
                 "files.",
                 qUtf8Printable(
                     zev::did_not_answer_within(QStringLiteral("The settings file '%1'").arg(unanswered), deadline)));
    }
    std::unique_ptr<QTemporaryDir> folder;
    for (const QString& place : copies_folder_places())
        if ((folder = make_copies_in(place, copies)))
            break;
    held_state& held = state();
    std::lock_guard<std::mutex> lock(held.mutex);
    if (!folder)
    {
        held.held_file.clear();
        held.held_folder.clear();
        held.held_folder_identity.reset();
        held.target.clear();
        if (!unanswered.isEmpty())
        {
            // Not the files that did not answer: the stores read nothing,
            // and their writes fail (and are told).
            QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("/proc/self/no-settings"));
            return false;
        }
        // The stores read and write the files in their own place, as where
        // nothing is held: they answered.
        qWarning("No whole copy of the settings files could be made in '%s': the stores use the files in '%s' "
                 "in this run.",
                 qUtf8Printable(copies_folder_places().join(QStringLiteral("' or '"))),
                 qUtf8Printable(configuration));
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, configuration);
        return true;
    }
    note_run_folder(folder->path());
    held.held_file = folder->path() + QLatin1Char('/') + names.first();
    held.held_folder = QFileInfo(held.held_file).absolutePath();
    if (QDir().mkpath(held.held_folder) && write_whole(whole_mark_of(held.held_folder), QByteArray()))
        held.held_folder_identity = identity_of(held.held_folder);
    else
        held.held_folder_identity.reset();
    held.copy_lost_told = false;
    if (unanswered.isEmpty())
    {
        held.target = configuration + QLatin1Char('/') + names.first();
        held.last_queued = own_bytes;
        held.baseline = own_bytes;
    }
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder->path());
    copies_folder() = std::move(folder);
    return unanswered.isEmpty();
}

QString held_settings_target()
{
    held_state& held = state();
    std::lock_guard<std::mutex> lock(held.mutex);
    return held.target;
}

void write_back_held_settings()
{
    held_state& held = state();
    std::lock_guard<std::mutex> lock(held.mutex);
    if (held.target.isEmpty())
        return;
    // The copy is on this machine: read at once.
    QFile file(held.held_file);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray bytes = file.readAll();
    if (bytes == held.last_queued && !held.failed)
        return;
    // A failure stays until a write succeeds: whoever asks meanwhile is told.
    held.last_queued = bytes;
    held.pending = bytes;
    // Where no thread can start (an address-space limit), the copy waits
    // for the next write back.
    if (!held.writer_started)
        held.writer_started = start_detached(write_in_turn);
    held.changed.notify_all();
}

bool held_settings_write_failed()
{
    held_state& held = state();
    std::lock_guard<std::mutex> lock(held.mutex);
    return held.failed;
}

void tell_held_settings_write_failures(QObject* context,
                                       std::function<void(const QString& file, const QString& why)> told)
{
    held_state& held = state();
    std::lock_guard<std::mutex> lock(held.mutex);
    if (told)
    {
        held.failure_context = context;
        held.failure_listener = std::move(told);
    }
    else if (held.failure_context == context)
    {
        held.failure_context.clear();
        held.failure_listener = nullptr;
    }
}

bool finish_held_settings_writes(std::chrono::milliseconds grace)
{
    write_back_held_settings();
    held_state& held = state();
    std::unique_lock<std::mutex> lock(held.mutex);
    if (held.target.isEmpty())
        return true;
    const bool done = held.changed.wait_for(lock, grace, [&held] { return !held.pending && !held.writing; });
    if (!done)
        qWarning("The settings were not written to '%s' within %lld ms: the changes of this run may be lost.",
                 qUtf8Printable(held.target), static_cast<long long>(grace.count()));
    return done && !held.failed;
}

void forget_held_settings()
{
    held_state& held = state();
    std::lock_guard<std::mutex> lock(held.mutex);
    held.target.clear();
    held.held_file.clear();
    held.held_folder.clear();
    held.held_folder_identity.reset();
    held.pending.reset();
    held.failed = false;
    held.failure_told = false;
    held.copy_lost_told = false;
}

bool held_settings_store::event(QEvent* event)
{
    const bool handled = QSettings::event(event);
    // Qt has just written the store's changes to the held copy.
    if (event->type() == QEvent::UpdateRequest)
        write_back_held_settings();
    return handled;
}
}  // namespace zev
