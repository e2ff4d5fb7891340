// The save roads of image_freeimage::save that live in files of their own.
#pragma once

#include <QString>

#include "toolkit/image/image_freeimage.h"

namespace zev::detail
{
// The fast PNG encoder for an image of 4 bytes per pixel, with the embedded
// profile; flags from quality (above 49: the fast mode).
bool save_fast_png(const image_freeimage& image, const QString& path, int quality);
}  // namespace zev::detail
