#include "toolkit/log/held_settings.h"

#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include <linux/magic.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtDebug>

#include "toolkit/core/detached_thread.h"
#include "toolkit/core/file_read_aside.h"
#include "toolkit/core/path_aside.h"
#include "toolkit/core/replace_file.h"
#include "toolkit/core/unanswered_text.h"
#include "toolkit/log/run_folders.h"

namespace zev
{
namespace
{
// Shared with the writer's thread, which is never joined: it lives as long
// as the process (a write stuck with its child ends with it).
struct held_state
{
    std::mutex mutex;
    std::condition_variable changed;
    QString held_file;  // the copy every store of the run uses
    QString target;     // its place; empty: nothing is written back
    QByteArray last_queued;
    // The held copy as its place last had it from this run (or as the start
    // read it): what changed since is what this run changed.
    QByteArray baseline;
    std::optional<QByteArray> pending;
    bool writing = false;
    bool writer_started = false;
    bool failed = false;
    bool failure_told = false;
};

held_state& state()
{
    static held_state* const shared = new held_state;
    return *shared;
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

// The settings this run changed since baseline (values set, keys removed)
// put into the file as it is now: another instance's changes written since
// stay, as QSettings' own sync keeps them. Through QSettings on copies in a
// folder of this machine, so that the format is its own.
QByteArray merged(const QByteArray& now_there, const QByteArray& baseline, const QByteArray& held)
{
    QTemporaryDir folder;
    if (!folder.isValid())
        return held;
    const auto settings_of = [&folder](const char* name, const QByteArray& bytes) {
        const QString path = folder.path() + QLatin1Char('/') + QLatin1String(name);
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
        return path;
    };
    const QString out_path = settings_of("out.conf", now_there);
    {
        const QSettings before(settings_of("before.conf", baseline), QSettings::IniFormat);
        const QSettings after(settings_of("after.conf", held), QSettings::IniFormat);
        QSettings out(out_path, QSettings::IniFormat);
        for (const QString& key : after.allKeys())
            if (!before.contains(key) || before.value(key) != after.value(key))
                out.setValue(key, after.value(key));
        for (const QString& key : before.allKeys())
            if (!after.contains(key))
                out.remove(key);
        out.sync();
        if (out.status() != QSettings::NoError)
            return held;
    }
    QFile file(out_path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : held;
}

// Writes one held copy to its place: the folders it needs, the file as it is
// there now with this run's changes, each step made by the children kept
// for file calls.
bool write_to_place(const QString& target, const QByteArray& baseline, const QByteArray& held)
{
    const QString folder = QFileInfo(target).absolutePath();
    const QString above = QFileInfo(folder).absolutePath();
    for (const QString& needed : {above, folder})
    {
        const path_status look = look_aside(QFile::encodeName(needed));
        if (!look.answered || (!look.exists && make_folder_aside(QFile::encodeName(needed)) != 0))
            return false;
    }
    const path_status there = look_aside(QFile::encodeName(target));
    if (!there.answered)
        return false;
    QByteArray now_there;
    if (there.exists)
    {
        file_read_aside file(target, std::chrono::milliseconds(path_calls_patience()));
        if (!file.open(QIODevice::ReadOnly))
            return false;
        now_there = file.readAll();
        if (now_there.size() != file.size())
            return false;
    }
    write_failure failure;
    return write_file_replacing(target, merged(now_there, baseline, held), &failure);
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
        lock.unlock();
        const bool written = write_to_place(target, baseline, bytes);
        lock.lock();
        held.writing = false;
        if (written)
            held.baseline = bytes;
        if (!written)
        {
            held.failed = true;
            // Written again with the next change.
            held.last_queued.clear();
            if (!held.failure_told)
            {
                held.failure_told = true;
                qWarning("The settings could not be written to '%s' (its drive did not answer, or is full or "
                         "read-only); they are tried again at the next change.",
                         qUtf8Printable(target));
            }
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

// The folder of the held copies: in the memory folder, or in the temporary
// folder when none can be made there (a full one). Lives until the process
// ends; its files go with it.
QTemporaryDir& held_copies_folder()
{
    static const std::unique_ptr<QTemporaryDir> folder = [] {
        const QString name = QStringLiteral("/held-settings-XXXXXX");
        auto made = std::make_unique<QTemporaryDir>(memory_folder() + name);
        if (!made->isValid())
            made = std::make_unique<QTemporaryDir>(QDir::tempPath() + name);
        return made;
    }();
    return *folder;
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
    QTemporaryDir& copies = held_copies_folder();
    if (!copies.isValid())
        return true;
    note_run_folder(copies.path());
    QStringList names;
    for (const QString& application : applications)
        names << organisation + QLatin1Char('/') + application + QStringLiteral(".conf");
    names << organisation + QStringLiteral(".conf");
    const auto ends = std::chrono::steady_clock::now() + deadline;
    QString unanswered;
    QByteArray own_bytes;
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
        if (outcome != read_outcome::read)
            continue;
        const QString copy = copies.path() + QLatin1Char('/') + name;
        QDir().mkpath(QFileInfo(copy).absolutePath());
        QFile file(copy);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qWarning("The settings file '%s' could not be copied to '%s'.", qUtf8Printable(name),
                     qUtf8Printable(copy));
    }
    held_state& held = state();
    {
        std::lock_guard<std::mutex> lock(held.mutex);
        held.held_file = copies.path() + QLatin1Char('/') + names.first();
        if (unanswered.isEmpty())
        {
            held.target = configuration + QLatin1Char('/') + names.first();
            held.last_queued = own_bytes;
            held.baseline = own_bytes;
        }
    }
    if (!unanswered.isEmpty())
    {
        // The copies already made are dropped: every store starts empty.
        QDir(copies.path() + QLatin1Char('/') + organisation).removeRecursively();
        QFile::remove(copies.path() + QLatin1Char('/') + names.last());
        qWarning("%s: this run starts with the default settings, and its changes are not written over the settings "
                 "files.",
                 qUtf8Printable(
                     zev::did_not_answer_within(QStringLiteral("The settings file '%1'").arg(unanswered), deadline)));
    }
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, copies.path());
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
    held.failed = false;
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
    held.pending.reset();
    held.failed = false;
    held.failure_told = false;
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
