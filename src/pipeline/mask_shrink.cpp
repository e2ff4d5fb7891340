/*
 * Derives a nearly centred crop from the photo's size alone, each side truncated to whole pixels.
 */
#include "src/pipeline/mask_shrink.h"

#include <algorithm>

namespace vel
{
QRectF automatic_crop(QSize photo)
{
    const int width = photo.width();
    const int height = photo.height();
    const int y = static_cast<int>(51.0f * float(height) / 500.0f);
    const int h = static_cast<int>(397.0f * float(height) / 500.0f);
    const int x = static_cast<int>(51.0f * float(width) / 500.0f);
    const int w = static_cast<int>(397.0f * float(width) / 500.0f);
    // Reached when either side is 2 pixels or less.
    if (h - 1 <= 0 || w - 1 <= 0)
        return QRectF(0, 0, width, height);
    // A 1000-pixel width gives x = 102 and w = 794, so the crop starts at 97 and spans 804.
    return QRectF(std::max(x - 5, 0), std::max(y - 5, 0), std::min(w + 10, width), std::min(h + 10, height));
}
}  // namespace vel
