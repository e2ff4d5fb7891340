#include "src/document/photo_path_kind.h"

#include <QFileInfo>

namespace vel
{
photo_path_kind kind_of_photo_path(const QString& path)
{
    const QFileInfo info(path);
    return photo_path_kind_of(info.isDir(), info.isFile());
}

photo_path_kind photo_path_kind_of(bool is_dir, bool is_file)
{
    if (is_dir)
        return photo_path_kind::folder;
    // QFileInfo::isFile is true for regular files only (after following links).
    if (is_file)
        return photo_path_kind::file;
    return photo_path_kind::other;
}
}  // namespace vel
