// The key of a photo's preview in the thumbnail map, which the pipeline fills
// and the thumbnail strip, the brush loader and the side files read.
#pragma once

#include <QString>

namespace vel
{
// The photo's absolute path without its file name's last extension (the whole
// name when it has none; a dot in a folder name is no extension), so that a
// photo and its side file give the same key. Empty for an empty path.
QString thumbnail_key(const QString& photo_path);
}  // namespace vel
