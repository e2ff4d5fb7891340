// Plain row access to any image kind for the kernels: the first row, the
// distance between rows in bytes and the depth (a pixel_rows view, pixel.h),
// taken once on the calling thread. Kernels then reach pixels without calling into
// the image again, so no band ever detaches a Qt-backed image or asserts
// inside a worker.
#pragma once

#include <type_traits>

#include "toolkit/image/image_unified.h"
#include "toolkit/image/pixel.h"
#include "toolkit/image/pixel_depth.h"

namespace zev
{
namespace detail
{
// Qt-backed images hold ARGB32 pixels; one given another format through
// QImage's own interface is refused rather than read as 4-byte pixels.
template <typename Impl>
void require_argb32(const image_unified<Impl>& image, const char* operation)
{
    if constexpr (std::is_same_v<Impl, image_crossbreed>)
        if (!image.empty())
            require_pixel_depth(operation, image.bytes_per_pixel(), {4});
}
}  // namespace detail

// Writable rows; a Qt-backed image is detached here, once.
template <typename Impl>
pixel_rows writable_rows(image_unified<Impl>& image)
{
    if (image.empty() || image.width() <= 0 || image.height() <= 0)
        return {};
    unsigned char* data;
    if constexpr (std::is_same_v<Impl, image_crossbreed>)
        data = image.impl.bits();
    else
        data = image.scan_line(0);
    return {data, image.width(), image.height(), image.pitch(), image.bytes_per_pixel()};
}

// Rows for reading; nothing is detached or copied.
template <typename Impl>
pixel_rows readable_rows(const image_unified<Impl>& image)
{
    if (image.empty() || image.width() <= 0 || image.height() <= 0)
        return {};
    const unsigned char* data;
    if constexpr (std::is_same_v<Impl, image_crossbreed>)
        data = image.impl.constBits();
    else
        data = image.scan_line(0);
    return {const_cast<unsigned char*>(data), image.width(), image.height(), image.pitch(), image.bytes_per_pixel()};
}
}  // namespace zev
