// Whether a write failed for want of room on its drive: the system's own
// error when the write tells it, else the room left on the drive.
#pragma once

#include <QString>
#include <QtGlobal>

namespace vel
{
// ENOSPC or EDQUOT: no room left on the drive (or in the user's quota).
bool is_no_room_error(int error);

// Whether the drive of file has less room left than a copy of bytes more
// (and the few blocks of a file's tags) would take: the likely reason a
// write there failed that gave no error of its own (a tool's copy).
bool drive_lacks_room(const QString& file, qint64 bytes);
}  // namespace vel
