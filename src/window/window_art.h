// The art the window decodes while it is built, in the order its builders
// ask for it (the header, the main view, then the side panels from the top).
// The start decodes it beside the window's thread (zev::preload_art), and the
// widgets take it decoded (zev::art_image) when they are built.
#pragma once

#include <QStringList>

namespace vel
{
QStringList window_art();
}  // namespace vel
