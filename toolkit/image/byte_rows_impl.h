// Rows of an image as plain bytes, for band kernels of this folder. Taken on
// the calling thread, before the bands start: a Qt-backed image detaches
// there, so no band ever touches its sharing state.
#pragma once

#include <cstdint>

#include "toolkit/image/image_unified.h"

namespace zev::detail
{
struct byte_rows
{
    unsigned char* first = nullptr;
    int64_t pitch = 0;  // bytes from one row to the next
    int width = 0;
    int height = 0;

    unsigned char* row(int y) const { return first + y * pitch; }
};

template <typename Impl>
byte_rows rows_of(image_unified<Impl>& image)
{
    if (image.empty())
        return {};
    return {image.scan_line(0), image.pitch(), image.width(), image.height()};
}
}  // namespace zev::detail
