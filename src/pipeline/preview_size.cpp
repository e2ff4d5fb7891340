/*
 * Fits an aspect ratio into the preview box: 3.0 gives 75 x 25, 1.0 gives 50 x 50.
 */
#include "src/pipeline/preview_size.h"

namespace vel
{
QSize preview_size(double aspect)
{
    const int width = max_preview_size.width();
    const int height = max_preview_size.height();
    if (aspect > double(width) / height)
        return QSize(width, static_cast<int>(width / aspect));
    return QSize(static_cast<int>(aspect * height), height);
}
}  // namespace vel
