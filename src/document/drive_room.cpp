#include "src/document/drive_room.h"

#include <cerrno>

#include <QFile>
#include <QFileInfo>

#include "toolkit/core/path_aside.h"

namespace vel
{
bool is_no_room_error(int error)
{
    return error == ENOSPC || error == EDQUOT;
}

bool drive_lacks_room(const QString& file, qint64 bytes)
{
    // Through the child kept for file calls: a drive that stalls holds that
    // child, never this thread.
    const qint64 room = zev::free_bytes_aside(QFile::encodeName(QFileInfo(file).absolutePath()));
    if (room < 0)
        return false;
    return room < bytes + 64 * 1024;
}
}  // namespace vel
