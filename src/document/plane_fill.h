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

// values becomes a width x height plane of value: filled where it stands when
// it has that size already, so that its block is kept.
inline void refill_plane(plane& values, int width, int height, unsigned char value)
{
    if (width > 0 && height > 0 && values.width() == width && values.height() == height)
        values.fill(zev::pixel_w{{value}});
    else
        values = filled_plane(width, height, value);
}
}  // namespace vel
