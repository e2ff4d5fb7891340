// A path or file name without its last extension: what follows the last "."
// of the file name goes with that "."; a name without "." stays whole, so
// "/x/a.tar.gz" gives "/x/a.tar" and "/x/photo" stays "/x/photo".
#pragma once

#include <QString>

namespace zev
{
// The whole path, folder included, without the file name's last extension.
QString path_without_extension(const QString& path);
// The file name alone (no folder) without its last extension.
QString file_stem(const QString& path);
}  // namespace zev
