#include "src/document/removed_card.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace
{
bool look(const QString& path, struct stat& found)
{
    return ::stat(QFile::encodeName(path).constData(), &found) == 0;
}

// Where removable drives are mounted; their mount points stay behind, empty,
// when the drive goes.
bool under_removable_mounts(const QString& folder)
{
    for (const char* root : {"/media/", "/run/media/", "/mnt/"})
        if (folder.startsWith(QLatin1String(root)) && folder.size() > int(qstrlen(root)))
            return true;
    return false;
}
}  // namespace

std::optional<quint64> vel::removed_card::device_of(const QString& folder)
{
    struct stat found;
    if (!look(folder, found))
        return std::nullopt;
    return static_cast<quint64>(found.st_dev);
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
    if (device_seen && static_cast<quint64>(found.st_dev) != *device_seen)
        return tr("the output folder \"%1\" is gone, and \"%2\" is not on the drive it was on (a drive or card "
                  "removed?); it is not made there, so that nothing lands on the disk beneath")
            .arg(gone, nearest);
    const QString real = QFileInfo(nearest).canonicalFilePath();
    struct stat parent;
    if (under_removable_mounts(real) && QDir(nearest).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden |
                                                              QDir::System) &&
        look(QFileInfo(real).path(), parent) && parent.st_dev == found.st_dev)
        return tr("the output folder \"%1\" is gone, and \"%2\" is the empty folder a removed drive or card "
                  "leaves behind; it is not made there, so that nothing lands on the disk beneath")
            .arg(gone, nearest);
    return QString();
}
