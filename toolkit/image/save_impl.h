// The save roads of image_freeimage::save that live in files of their own.
#pragma once

#include <QByteArray>
#include <QString>

#include "toolkit/image/image_freeimage.h"

namespace zev::detail
{
// The fast PNG encoder for an image of 4 bytes per pixel, with the embedded
// profile; flags from quality (above 49: the fast mode).
bool save_fast_png(const image_freeimage& image, const QString& path, int quality);
// The bytes FreeImage's encoder of the named format ("PNG", "JPEG") gives,
// as image_freeimage::save writes them outside the fast PNG road; empty
// when it cannot encode them.
QByteArray encode_freeimage(const image_freeimage& image, int quality, const QString& format);
}  // namespace zev::detail
