#include "toolkit/image/image_unified.h"

#include <cstring>
#include <iostream>

#include "toolkit/core/exception.h"

namespace zev
{
namespace detail
{
image_freeimage freeimage_from_crossbreed(const image_crossbreed& source)
{
    image_freeimage result(source.width(), source.height());
    if (!result.is_valid())
        return result;
    // A QImage given another format through Qt's own interface is read as
    // ARGB32, never as rows of 4-byte pixels it does not have.
    const QImage argb = source.format() == QImage::Format_ARGB32
                            ? static_cast<const QImage&>(source)
                            : source.convertToFormat(QImage::Format_ARGB32);
    if (argb.size() != source.size())
        return image_freeimage();
    const std::size_t row_bytes = static_cast<std::size_t>(source.width()) * 4;
    for (int y = 0; y < source.height(); ++y)
        std::memcpy(result.scan_line(y), argb.constScanLine(y), row_bytes);
    return result;
}
}  // namespace detail

image_unified<image_crossbreed> to_crossbreed(const image_simple<4>& source)
{
    image_crossbreed result(source.width, source.height);
    if (!result.isNull())
    {
        const std::size_t row_bytes = static_cast<std::size_t>(source.width) * 4;
        for (int y = 0; y < source.height; ++y)
            std::memcpy(result.scanLine(y), source.row(y), row_bytes);
    }
    return image_unified<image_crossbreed>(std::move(result));
}

image_unified<image_crossbreed> to_crossbreed(const QImage& source)
{
    image_crossbreed result;
    result = source;
    // Qt would share the pixels; the value owns its own.
    result.detach();
    return image_unified<image_crossbreed>(std::move(result));
}
}  // namespace zev
