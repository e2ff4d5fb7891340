// What the whole composite and the composite at sample pixels share: running
// a kernel over an area in bands, and the AI shadow at the composite's size.
#pragma once

#include <cstdint>

#include <QRect>
#include <QSize>

#include "src/pipeline/pipeline_kernels.h"
#include "src/pipeline/pipeline_types.h"
#include "toolkit/core/timer.h"
#include "toolkit/image/image_threaded_process.h"

namespace vel
{
inline void run_kernel(kernels::kernel kernel, const kernels::kernel_inputs& inputs, const zev::pixel_rows& view,
                       QRect area)
{
    if (area.isEmpty())
        return;
    zev::image_threaded_process<zev::image_crossbreed>(
        area, [&](QRect band) { kernel(inputs, view, {band.left(), band.top(), band.right(), band.bottom()}); });
}

// The AI shadow's values at size, row after row: its own, or those of its
// bilinear scaling kept in holder; null for an empty shadow.
inline const uint8_t* ai_shadow_values(const plane& shadow, QSize size, plane& holder)
{
    if (shadow.empty())
        return nullptr;
    if (shadow.size() == size)
        return shadow.scan_line(0);
    zev::timer timer("ai shadow", true);
    holder = shadow.scaled_bilinear(size.width(), size.height());
    timer.checkpoint("conditional scale", static_cast<int32_t>(int64_t(size.width()) * size.height()));
    return holder.empty() ? nullptr : holder.scan_line(0);
}
}  // namespace vel
