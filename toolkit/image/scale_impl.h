// Helpers shared by the resizing operations (scale.cpp, translate.cpp).
#pragma once

#include "toolkit/image/image_unified.h"

namespace zev::detail
{
// A fresh width x height result of the kind: simple kinds with pixels unset,
// a FreeImage value of bytes_per_pixel (1, else 32-bit) with every byte 0, a
// Qt-backed ARGB32 image (the out-of-memory report when it cannot be made).
template <typename Impl>
image_unified<Impl> blank_image(int width, int height, int bytes_per_pixel)
{
    if constexpr (std::is_same_v<Impl, image_freeimage>)
        return image_unified<Impl>(width, height, bytes_per_pixel);
    else
        return image_unified<Impl>(width, height);
}
}  // namespace zev::detail
