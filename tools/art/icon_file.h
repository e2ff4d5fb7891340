// Windows icon files (".ico") of several sizes, each image stored as PNG.
#pragma once

#include <vector>

#include <QByteArray>
#include <QImage>

namespace art
{
// The icon file holding the images in the given order (sides up to 256).
QByteArray icon_file(const std::vector<QImage>& images);
}  // namespace art
