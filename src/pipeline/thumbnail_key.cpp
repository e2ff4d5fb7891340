/*
 * Makes a photo path absolute, relative ones from the current folder, and cuts the extension off.
 */
#include "src/pipeline/thumbnail_key.h"

#include <QFileInfo>

#include "toolkit/core/path_stem.h"

namespace vel
{
QString thumbnail_key(const QString& photo_path)
{
    if (photo_path.isEmpty())
        return QString();
    return zev::path_without_extension(QFileInfo(photo_path).absoluteFilePath());
}
}  // namespace vel
