#include "src/document/drive_room.h"

#include <cerrno>

#include <sys/statvfs.h>

#include <QFile>
#include <QFileInfo>

namespace vel
{
bool is_no_room_error(int error)
{
    return error == ENOSPC || error == EDQUOT;
}

bool drive_lacks_room(const QString& file, qint64 bytes)
{
    struct statvfs drive;
    if (::statvfs(QFile::encodeName(QFileInfo(file).absolutePath()).constData(), &drive) != 0)
        return false;
    const qint64 room = static_cast<qint64>(drive.f_bavail) * static_cast<qint64>(drive.f_frsize);
    return room < bytes + 64 * 1024;
}
}  // namespace vel
