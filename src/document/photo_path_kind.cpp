#include "src/document/photo_path_kind.h"

#include <QFileInfo>

namespace vel
{
photo_path_kind kind_of_photo_path(const QString& path)
{
    const QFileInfo info(path);
    if (info.isDir())
        return photo_path_kind::folder;
    // QFileInfo::isFile is true for regular files only (after following links).
    if (info.isFile())
        return photo_path_kind::file;
    return photo_path_kind::other;
}
}  // namespace vel
