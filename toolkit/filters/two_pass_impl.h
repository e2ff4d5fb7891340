// The frame of the separable filters (box blur, blur beside transparent
// pixels, shrink from transparency), private to this folder: a row pass from
// the image into a temporary plane of its size and depth, then a column pass
// back, each cut into bands on the kind's pool. Every window reaches
// across band edges up to the image's edges, so the result never depends on
// the band count.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

#include <QRect>

#include "toolkit/core/timer.h"
#include "toolkit/filters/filter_kernels_impl.h"
#include "toolkit/filters/filter_radius.h"
#include "toolkit/filters/scratch_buffer.h"
#include "toolkit/image/image_threaded_process.h"
#include "toolkit/image/pixel_depth.h"
#include "toolkit/image/pixel_rows.h"

namespace zev::filter_kernels
{
struct two_pass
{
    const char* operation;    // for messages: "blur_box_bpp4", ...
    std::string timer_name;   // "blur_box_bpp4 total blur", ...
    int depth;                // the bytes per pixel the kernels read
    row_kernel rows;
    column_kernel columns;
};

// Runs the passes that are switched on, through a temporary plane of the
// image's size and depth. With one pass off, the other runs from the image
// into the temporary plane, which is then copied back; the image keeps its
// pixel holder, so its tags, flags and colour profile stay.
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
    // Taken here, on the owning thread: a Qt-backed image is detached now, so
    // the filter never writes pixels another QImage shares.
    const pixel_rows pixels = writable_rows(image);
    const int64_t row_bytes = static_cast<int64_t>(width) * filter.depth;
    const scratch_buffer temporary(static_cast<std::size_t>(row_bytes * height));
    const pixel_rows scratch{temporary.data(), width, height, row_bytes, filter.depth};
    total.checkpoint("init");

    const QRect area(0, 0, width, height);
    // The band function does not use the image handed to it.
    const auto run_rows = [&](const pixel_rows& from, const pixel_rows& to) {
        image_threaded_process<Impl, 0>(image, area, [&](image_unified<Impl>&, QRect band) {
            filter.rows(from, to, radius, band.top(), band.bottom());
        });
    };
    const auto run_columns = [&](const pixel_rows& from, const pixel_rows& to) {
        image_threaded_process<Impl, 0>(
            image, area,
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
    image_threaded_process<Impl, 0>(image, area, [&](image_unified<Impl>&, QRect band) {
        for (int y = band.top(); y <= band.bottom(); ++y)
            std::memcpy(pixels.row(y), scratch.row(y), static_cast<std::size_t>(row_bytes));
    });
}
}  // namespace zev::filter_kernels
