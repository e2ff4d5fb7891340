// The frame of the separable filters (box blur, blur beside transparent
// pixels, shrink from transparency), private to this folder: a row pass from
// the image into a temporary image of the same kind and size, then a column
// pass back, each cut into bands on the kind's pool. Every window reaches
// across band edges up to the image's edges, so the result never depends on
// the band count.
#pragma once

#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <type_traits>

#include <QRect>

#include "toolkit/core/timer.h"
#include "toolkit/filters/filter_kernels_impl.h"
#include "toolkit/filters/filter_radius.h"
#include "toolkit/image/image_threaded_process.h"
#include "toolkit/image/pixel_depth.h"

namespace zev::filter_kernels
{
// The image's rows as a plane. Call on the owning thread: a Qt-backed image
// is detached here, so the filter never writes pixels another QImage shares.
template <typename Impl>
plane plane_of(image_unified<Impl>& image)
{
    return {image.scan_line(0), image.width(), image.height(), image.pitch()};
}

// An image of the same kind, size and depth; pixels unset. A FreeImage
// temporary holds one byte per pixel when the image does (it needs no more).
// Throws std::bad_alloc when it cannot be had, before any pixel changed.
template <typename Impl>
image_unified<Impl> temporary_like(const image_unified<Impl>& image)
{
    image_unified<Impl> result = [&] {
        if constexpr (std::is_same_v<Impl, image_freeimage>)
        {
            if (image.bytes_per_pixel() == 1)
                return image_unified<Impl>(image_freeimage(image.width(), image.height(), static_cast<unsigned char>(0)));
        }
        return image_unified<Impl>(image.width(), image.height());
    }();
    if (result.empty() || result.bytes_per_pixel() != image.bytes_per_pixel())
        throw std::bad_alloc();
    return result;
}

struct two_pass
{
    const char* operation;    // for messages: "blur_box_bpp4", ...
    std::string timer_name;   // "blur_box_bpp4 total blur", ...
    int depth;                // the bytes per pixel the kernels read
    row_kernel rows;
    column_kernel columns;
};

// Runs the passes that are switched on. With one pass off, the other runs
// from the image into the temporary image, whose pixels then replace the
// image's (the tags, the flags and a FreeImage value's colour profile stay).
template <typename Impl>
void run_two_pass(image_unified<Impl>& image, int radius, const two_pass& filter, bool rows = true, bool columns = true)
{
    if (radius <= 0 || (!rows && !columns) || image.empty())
        return;
    check_filter_radius(filter.operation, radius);
    // Kernels read exactly depth bytes per pixel: refuse anything else
    // instead of reading past the rows.
    require_pixel_depth(filter.operation, image.bytes_per_pixel(), {filter.depth});

    const int width = image.width();
    const int height = image.height();
    timer total(filter.timer_name, false, static_cast<uint64_t>(image.size_in_bytes()));
    image_unified<Impl> temporary = temporary_like(image);
    const plane pixels = plane_of(image);
    const plane scratch = plane_of(temporary);
    total.checkpoint("init");

    const QRect area(0, 0, width, height);
    const auto run_rows = [&](const plane& from, const plane& to) {
        image_threaded_process<Impl, 0>(temporary, area, [&](image_unified<Impl>&, QRect band) {
            filter.rows(from, to, radius, band.top(), band.bottom());
        });
    };
    const auto run_columns = [&](const plane& from, const plane& to) {
        image_threaded_process<Impl, 0>(
            temporary, area,
            [&](image_unified<Impl>&, QRect band) { filter.columns(from, to, radius, band.left(), band.right()); },
            true);
    };

    if (rows && columns)
    {
        run_rows(pixels, scratch);
        total.checkpoint("rows");
        run_columns(scratch, pixels);
        total.checkpoint("columns");
        return;
    }
    if (rows)
        run_rows(pixels, scratch);
    else
        run_columns(pixels, scratch);
    total.checkpoint(rows ? "rows" : "columns");
    if constexpr (std::is_same_v<Impl, image_freeimage>)
    {
        // The bitmap carries the colour profile: copy the rows back into it.
        const std::size_t row_bytes = static_cast<std::size_t>(width) * filter.depth;
        for (int y = 0; y < height; ++y)
            std::memcpy(pixels.row(y), scratch.row(y), row_bytes);
    }
    else
    {
        image.impl.swap(temporary.impl);
    }
}
}  // namespace zev::filter_kernels
