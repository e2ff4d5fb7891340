// A mask plane of one value (127, the untouched offset, for new brush and
// stain planes).
#pragma once

#include "src/pipeline/pipeline_types.h"

namespace vel
{
inline plane filled_plane(int width, int height, unsigned char value)
{
    if (width <= 0 || height <= 0)
        return plane();
    plane made(width, height);
    made.fill(zev::pixel_w{{value}});
    return made;
}
}  // namespace vel
