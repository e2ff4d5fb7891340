// Helpers shared by the resizing operations (scale.cpp, translate.cpp).
#pragma once

#include "toolkit/image/image_unified.h"

namespace zev::detail
{
// A fresh width x height result for an operation that writes every pixel:
// the pixels are left unset in every kind (a FreeImage value of
// bytes_per_pixel 1, else 32-bit), and large ones come from the recycled
// block pool, so no time goes into a fill that would be overwritten.
template <typename Impl>
image_unified<Impl> unset_image(int width, int height, int bytes_per_pixel)
{
    if constexpr (std::is_same_v<Impl, image_freeimage>)
        return image_unified<Impl>(image_freeimage::with_unset_pixels(width, height, bytes_per_pixel));
    else
        return image_unified<Impl>(width, height);
}
}  // namespace zev::detail
