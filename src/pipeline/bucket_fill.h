// The bucket fill of the mask polygons: a span fill of the 4-connected area
// of working-mask pixels that differ from the fill value.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include <QPoint>

#include "toolkit/image/pixel.h"

namespace vel
{
class bucket_fill
{
public:
    // Fills from seed every pixel of mask reachable through 4-neighbours that
    // differ from value, writing value into mask and into also (a plane of the
    // same size). A seed outside the mask, or on a pixel that already holds
    // value, fills nothing. Returns the number of pixels filled.
    int64_t operator()(zev::image_access_w8 mask, zev::image_access_w8 also, QPoint seed, unsigned char value);

private:
    // Seeds still to fill; the room is reserved at the first fill and kept.
    std::vector<std::pair<int, int>> seeds;
};
}  // namespace vel
