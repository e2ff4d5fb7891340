// Plain row access to any image kind for the operations' kernels: the first
// row, the distance between rows and the depth, taken once on the calling
// thread. Kernels then reach pixels without calling into the image again, so
// no band ever detaches a Qt-backed image or asserts inside a worker.
#pragma once

#include <cstdint>
#include <type_traits>

#include "toolkit/image/image_unified.h"
#include "toolkit/image/pixel_depth.h"

namespace zev::detail
{
struct pixel_rows
{
    unsigned char* data = nullptr;
    int64_t pitch = 0;
    int width = 0;
    int height = 0;
    int bytes_per_pixel = 0;

    unsigned char* row(int y) const { return data + static_cast<int64_t>(y) * pitch; }
    unsigned char* at(int x, int y) const { return row(y) + static_cast<int64_t>(x) * bytes_per_pixel; }
    bool empty() const { return data == nullptr || width <= 0 || height <= 0; }
};

// Qt-backed images hold ARGB32 pixels; one given another format through
// QImage's own interface is refused rather than read as 4-byte pixels.
template <typename Impl>
void require_argb32(const image_unified<Impl>& image, const char* operation)
{
    if constexpr (std::is_same_v<Impl, image_crossbreed>)
        if (!image.empty())
            require_pixel_depth(operation, image.bytes_per_pixel(), {4});
}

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
    return {data, image.pitch(), image.width(), image.height(), image.bytes_per_pixel()};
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
    return {const_cast<unsigned char*>(data), image.pitch(), image.width(), image.height(), image.bytes_per_pixel()};
}
}  // namespace zev::detail
