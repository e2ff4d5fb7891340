// Files that a user or a partner names are read only when they are regular
// files (after following links): opening a FIFO waits for a writer that may
// never come, and a device or socket yields no file at all. Anything else is
// handled as a missing file by the caller.
#pragma once

class QString;

namespace zev
{
// True when `path` names a regular file, after following links; resource
// paths (":/...") count when the resource exists. False for an empty path.
bool is_regular_file(const QString& path);

// True when `path` names something that is not a regular file (a FIFO, a
// socket, a device, a folder, or a link to one): present, but not to be read.
bool names_irregular_file(const QString& path);
}  // namespace zev
