// Apple icon files (".icns") of several sizes: the program icon for macOS.
#pragma once

#include <vector>

#include <QByteArray>
#include <QImage>

namespace art
{
// The icon file holding the images in the given order. Sides 16, 32 and 48
// are stored as run-length coded colour planes with an 8-bit mask, the sizes
// every reader knows; 64, 128, 256, 512 and 1024 as PNG. Other sides are
// left out.
QByteArray apple_icon_file(const std::vector<QImage>& images);
}  // namespace art
