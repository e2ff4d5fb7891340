#include "src/document/removed_card.h"

#include <sys/stat.h>

#include <algorithm>
#include <mutex>
#include <utility>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "toolkit/core/mount_table.h"

namespace
{
bool look(const QString& path, struct stat& found)
{
    return ::stat(QFile::encodeName(path).constData(), &found) == 0;
}

// Where removable drives are mounted; their mount points stay behind, empty,
// when the drive goes. The root the folder lies beneath, empty if none.
QString removable_mounts_root(const QString& folder)
{
    for (const char* root : {"/media/", "/run/media/", "/mnt/"})
        if (folder.startsWith(QLatin1String(root)) && folder.size() > int(qstrlen(root)))
            return QString::fromLatin1(root);
    return QString();
}

enum class stand_in
{
    none,
    other_device,   // not on the device the folder was last seen on
    empty_mount,    // the empty folder a removed card leaves behind
    unmounted,      // a mount point of fstab with nothing mounted on it
};

std::mutex tables_mutex;
std::function<vel::removed_card::mount_tables()>& tables_source()
{
    static std::function<vel::removed_card::mount_tables()> source;
    return source;
}

vel::removed_card::mount_tables current_mount_tables()
{
    {
        const std::lock_guard<std::mutex> lock(tables_mutex);
        if (tables_source())
            return tables_source()();
    }
    // Both are the kernel's or a small file of the system's own: reading
    // them never waits on a drive.
    return {zev::read_kernel_text("/etc/fstab"), zev::read_kernel_text("/proc/self/mountinfo")};
}

// Whether the folder that is there (found: its stat) is what a removed card
// left behind rather than the place the outputs were meant for.
stand_in left_by_removed_card(const QString& folder, const struct stat& found, std::optional<quint64> device_seen)
{
    if (device_seen && static_cast<quint64>(found.st_dev) != *device_seen)
        return stand_in::other_device;
    if (vel::removed_card::unmounted_fstab_point(folder, current_mount_tables()))
        return stand_in::unmounted;
    // A mount point left behind lies on the file system of the mount root
    // itself, as does its parent; an empty folder on a drive mounted there
    // is on the drive's own.
    const QString real = QFileInfo(folder).canonicalFilePath();
    const QString root = removable_mounts_root(real);
    struct stat parent;
    struct stat root_found;
    if (!root.isEmpty() && QDir(folder).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System) &&
        look(QFileInfo(real).path(), parent) && parent.st_dev == found.st_dev && look(root, root_found) &&
        root_found.st_dev == found.st_dev)
        return stand_in::empty_mount;
    return stand_in::none;
}
}  // namespace

std::optional<quint64> vel::removed_card::device_of(const QString& folder)
{
    struct stat found;
    if (!look(folder, found))
        return std::nullopt;
    return static_cast<quint64>(found.st_dev);
}

bool vel::removed_card::unmounted_fstab_point(const QString& folder, const mount_tables& tables)
{
    const std::vector<std::string> points = zev::parse_fstab_points(tables.fstab);
    if (points.empty())
        return false;
    const std::vector<zev::mount_entry> mounted = zev::parse_mount_table(tables.mounted);
    // A mount table that cannot be read (no /proc) tells nothing is mounted,
    // not even the root: the point is not judged by it.
    if (mounted.empty())
        return false;
    const auto unmounted_point = [&](const QString& path) {
        if (path.isEmpty())
            return false;
        const std::string whole = QFile::encodeName(QDir::cleanPath(path)).toStdString();
        if (std::find(points.begin(), points.end(), whole) == points.end())
            return false;
        return std::none_of(mounted.begin(), mounted.end(),
                            [&whole](const zev::mount_entry& entry) { return entry.point == whole; });
    };
    const QString named = QDir(folder).absolutePath();
    const QString real = QFileInfo(named).canonicalFilePath();
    return unmounted_point(named) || (real != QDir::cleanPath(named) && unmounted_point(real));
}

void vel::removed_card::set_mount_tables_source(std::function<mount_tables()> source)
{
    const std::lock_guard<std::mutex> lock(tables_mutex);
    tables_source() = std::move(source);
}

QString vel::removed_card::why_not_made(const QString& folder, std::optional<quint64> device_seen)
{
    QString nearest = QDir::cleanPath(QDir(folder).absolutePath());
    struct stat found;
    while (!look(nearest, found))
    {
        const QString parent = QFileInfo(nearest).path();
        if (parent == nearest)
            return QString();
        nearest = parent;
    }
    // Something else than a folder in the way: making the folder fails and
    // says so.
    if (!S_ISDIR(found.st_mode))
        return QString();
    const QString gone = QDir::cleanPath(folder) + QLatin1Char('/');
    switch (left_by_removed_card(nearest, found, device_seen))
    {
    case stand_in::other_device:
        return tr("the output folder \"%1\" is gone, and \"%2\" is not on the drive it was on (a drive or card "
                  "removed?); it is not made there, so that nothing lands on the disk beneath")
            .arg(gone, nearest);
    case stand_in::empty_mount:
        return tr("the output folder \"%1\" is gone, and \"%2\" is the empty folder a removed drive or card "
                  "leaves behind; it is not made there, so that nothing lands on the disk beneath")
            .arg(gone, nearest);
    case stand_in::unmounted:
        return tr("the output folder \"%1\" is gone, and \"%2\" is the mount point of a drive or card that is "
                  "not mounted now; it is not made there, so that nothing lands on the disk beneath")
            .arg(gone, nearest);
    case stand_in::none:
        break;
    }
    return QString();
}

QString vel::removed_card::why_not_used(const QString& folder, std::optional<quint64> device_seen)
{
    const QString there = QDir::cleanPath(QDir(folder).absolutePath());
    struct stat found;
    if (!look(there, found) || !S_ISDIR(found.st_mode))
        return QString();
    const QString shown = there + QLatin1Char('/');
    switch (left_by_removed_card(there, found, device_seen))
    {
    case stand_in::other_device:
        return tr("the output folder \"%1\" is not on the drive it was on (a drive or card removed?); nothing is "
                  "written there, so that nothing lands on the disk beneath")
            .arg(shown);
    case stand_in::empty_mount:
        return tr("the output folder \"%1\" is the empty folder a removed drive or card leaves behind; nothing is "
                  "written there, so that nothing lands on the disk beneath")
            .arg(shown);
    case stand_in::unmounted:
        return tr("the output folder \"%1\" is the mount point of a drive or card that is not mounted now; nothing "
                  "is written there, so that nothing lands on the disk beneath")
            .arg(shown);
    case stand_in::none:
        break;
    }
    return QString();
}
