// The automatic crop ("Shrink Mask"): a rectangle a little inside the photo's
// edges, from which the subject box search starts.
#pragma once

#include <QRectF>
#include <QSize>

namespace vel
{
// About a tenth of the photo off each edge (51 / 500 of it, widened by 5
// pixels per side); photos too small for that give the whole photo.
QRectF automatic_crop(QSize photo);
}  // namespace vel
