// The image-update pipeline, first half: the record's crop and region, the
// result image and the planes at the photo's size, then the mask stages in
// their order. The second half (background, views, shadows) is in
// update_views.cpp; the per-pixel work in pipeline_kernels_simd.cpp.
#include "src/pipeline/mask_pipeline.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

#include "src/pipeline/mask_merge.h"
#include "src/pipeline/pipeline_kernels.h"
#include "src/pipeline/stain_remover.h"
#include "src/pipeline/trace_impl.h"
#include "src/pipeline/update_stages.h"
#include "toolkit/core/timer.h"

namespace vel
{
namespace
{
// The part of a width x height plane inside area, as an image of its own
// size; the null view for a plane of another size.
zev::image_access_w8 plane_part(plane& values, QRect area, int width, int height)
{
    if (values.width() != width || values.height() != height)
        return {};
    return {reinterpret_cast<zev::pixel_w*>(values.scan_line(area.top())) + area.left(), area.width(), area.height(),
            values.pitch()};
}

zev::image_access_w8 plane_access(plane& values)
{
    if (values.empty())
        return {};
    return {reinterpret_cast<zev::pixel_w*>(values.scan_line(0)), values.width(), values.height(), values.pitch()};
}

int32_t byte_count(const plane& values)
{
    return static_cast<int32_t>(static_cast<int64_t>(values.width()) * values.height());
}

struct plane_slot
{
    const plane* current;
    unsigned char fill;
    std::function<void(plane)> take;  // places the plane remade
};
}  // namespace

void mask_pipeline::update_images_sse2(update_images_parameters& params, bool fast_mode)
{
    run_pipeline(params, fast_mode, kernels::baseline_kernels);
}

void mask_pipeline::update_images_avx2(update_images_parameters& params, bool fast_mode)
{
    run_pipeline(params, fast_mode, kernels::avx2_kernels);
}

void mask_pipeline::run_pipeline(update_images_parameters& params, bool fast_mode,
                                 const kernels::kernel_set& kernels)
{
    window.update_keep_size_label();
    window.commit_image_shift();
    VEL_TRACE("fast_mode", fast_mode);

    const int width = params.image_input_rotated.width;
    const int height = params.image_input_rotated.height;
    const int64_t photo_bytes = 4LL * width * height;
    const QSize turned_size = params.image_mask_rotated->size();
    zev::timer timer("update_images", true,
                     static_cast<uint64_t>(photo_bytes + int64_t(turned_size.width()) * turned_size.height()));

    if (!controls.shrink_mask || params.crop.width() <= 0 || params.crop.height() <= 0)
        params.crop = QRectF(0, 0, width, height);
    if (params.image_result == &image_result)
        window.save_settings();
    params.region = normalized_update_region(params.region, width, height);
    // The stain highlight alternates its colours with the distance from the
    // left edge of the area computed: a region starts at an even column, as
    // the whole photo does, so its stripes stay where they are.
    if (params.region.left() % 2 != 0)
        params.region.setLeft(params.region.left() - 1);
    const bool planes_remade = prepare_images(params);
    const bool whole_photo = needs_whole_update(params, planes_remade);
    if (whole_photo)
        params.region = QRect(0, 0, width, height);

    VEL_TRACE("params.image_mask_brush.size()", params.image_mask_brush->size());
    VEL_TRACE("params.image_mask_optimized.size()", params.image_mask_optimized->size());
    VEL_TRACE("params.image_mask_rotated.size()", params.image_mask_rotated->size());
    VEL_TRACE("params.image_input_rotated.size()", QSize(width, height));
    VEL_TRACE("params.image_result.size()", params.image_result->size());
    timer.checkpoint("init");

    if (controls.rotation_correction)
    {
        rotation_correction();
        timer.checkpoint("correct_rotation", static_cast<int32_t>(photo_bytes));
    }
    if (!whole_photo)
    {
        update_mask_region(params, fast_mode, timer);
        run_views(params, fast_mode, kernels, timer);
        return;
    }
    plane& mask = *params.image_mask_optimized;
    update_mask(params.region, params.image_input_rotated, params.image_mask_rotated->access(),
                plane_access(mask), false);
    timer.checkpoint("update_mask", byte_count(mask));
    update_polygons();
    timer.checkpoint("update_polygons", byte_count(mask));
    merge_polygon_mask(params.region, *params.image_mask_polygons, mask);
    timer.checkpoint("merge_polygon_mask", byte_count(mask));
    if (controls.stain_remover)
        remove_stains_new(params.region);
    merge_stain_mask(params.region);
    timer.checkpoint("merge_stain_mask", byte_count(mask));

    const int enlarge = mask_enlarge_radius(controls.mask_enlarge, controls.mask_blur, controls.mask_blur_inward);
    if (enlarge > 0)
    {
        mask.shrink_from_transparent(enlarge);
        timer.checkpoint("mask_shrink", byte_count(mask));
    }
    const mask_blur_plan blur = plan_mask_blur(controls.mask_blur, fast_mode);
    if (blur.passes > 0)
    {
        for (int pass = 0; pass < blur.passes; ++pass)
            mask.blur_box(blur.radius, true, true);
        timer.checkpoint("mask_blur", byte_count(mask));
    }

    run_views(params, fast_mode, kernels, timer);
}

bool mask_pipeline::needs_whole_update(const update_images_parameters& params, bool planes_remade) const
{
    const QRect whole(0, 0, params.image_input_rotated.width, params.image_input_rotated.height);
    if (whole.isEmpty() || params.region == whole || planes_remade)
        return true;
    // The region's steps work on the pipeline's own planes.
    if (params.image_mask_optimized != &image_mask_optimized || params.image_mask_polygons != &image_mask_polygons ||
        params.image_mask_stain != &stain_plane || params.image_result != &image_result)
        return true;
    // A bucket fill reads the ramp of the whole photo.
    if (polygon_drawing.pending(document.polygons().polygons(), image_input_rotated.size(), image_mask_polygons))
        return true;
    // A stain group may reach across the whole photo.
    if (stain_search_due())
        return true;
    // The artificial shadow is cast from the whole composite.
    const bool composite = params.view_mode == vel::view_mode::composite || params.view_mode == vel::view_mode::output;
    return composite && params.image_ai_shadow == nullptr && controls.artificial_shadow && controls.shadow_strength > 0;
}

// Every step before the shrink and the blur works pixel by pixel, so they run
// on the region grown by how far the shrink and the blur passes reach; the
// pixels of the region then have all they read around them, and only they
// are written back.
void mask_pipeline::update_mask_region(update_images_parameters& params, bool fast_mode, zev::timer& timer)
{
    const int width = params.image_input_rotated.width;
    const int height = params.image_input_rotated.height;
    const QRect region = params.region;
    const int enlarge = mask_enlarge_radius(controls.mask_enlarge, controls.mask_blur, controls.mask_blur_inward);
    const mask_blur_plan blur = plan_mask_blur(controls.mask_blur, fast_mode);
    const int64_t reach = int64_t(enlarge) + int64_t(blur.passes) * blur.radius;
    const int margin = static_cast<int>(std::min<int64_t>(reach, std::max(width, height)));
    const QRect area = region.adjusted(-margin, -margin, margin, margin).intersected(QRect(0, 0, width, height));

    plane work(area.width(), area.height());
    if (work.empty())
        throw std::bad_alloc();
    const zev::image_access_w8 work_access = plane_access(work);
    update_mask(area, params.image_input_rotated, params.image_mask_rotated->access(), work_access, false);
    timer.checkpoint("update_mask", byte_count(work));
    // Draws nothing: a pending drawing made this a whole-photo update.
    update_polygons();
    if (width > 1 && height > 1)
        merge_offset_plane(work_access, plane_part(*params.image_mask_polygons, area, width, height), work.rect());
    timer.checkpoint("merge_polygon_mask", byte_count(work));
    // A stain search that is due made this a whole-photo update; without
    // limits the stain plane is only made neutral, here around the region.
    if (controls.stain_remover && !stain_search_paused())
    {
        if (stain_plane.width() == width && stain_plane.height() == height)
        {
            // Read back at once: plain stores, which leave the bytes in the cache.
            for (int y = area.top(); y <= area.bottom(); ++y)
                std::memset(&stain_plane.row(y)[area.left()][0], plane_untouched, std::size_t(area.width()));
        }
        else
            reset_stain_plane(stain_plane, QSize(width, height));
    }
    if (width > 2 && height > 2)
        merge_offset_plane(work_access, plane_part(stain_plane, area, width, height), work.rect());
    timer.checkpoint("merge_stain_mask", byte_count(work));

    if (enlarge > 0)
    {
        work.shrink_from_transparent(enlarge);
        timer.checkpoint("mask_shrink", byte_count(work));
    }
    if (blur.passes > 0)
    {
        for (int pass = 0; pass < blur.passes; ++pass)
            work.blur_box(blur.radius, true, true);
        timer.checkpoint("mask_blur", byte_count(work));
    }

    plane& mask = *params.image_mask_optimized;
    for (int y = region.top(); y <= region.bottom(); ++y)
        std::memcpy(&mask.row(y)[region.left()][0], &work.row(y - area.top())[region.left() - area.left()][0],
                    static_cast<std::size_t>(region.width()));
}

bool mask_pipeline::prepare_images(update_images_parameters& params)
{
    const int width = params.image_input_rotated.width;
    const int height = params.image_input_rotated.height;
    view_image& result = *params.image_result;
    const QSize result_size = params.samples ? params.samples->size() : QSize(width, height);
    // The photo as it is needs no pixels of its own: the result reads the
    // photo's (a step to an unedited photo holds one block of its size, not
    // two). Any other view writes pixels of its own, made anew.
    const bool reads_photo = result.impl.reads_pixels_of(image_input_rotated.impl);
    bool remade_result = false;
    if (shows_photo_as_it_is(params) && !reads_photo)
    {
        view_image over(zev::image_crossbreed::reading_pixels_of(image_input_rotated.impl));
        remade_result = !over.empty();
        if (remade_result)
            result = std::move(over);
    }
    else if (reads_photo && !shows_photo_as_it_is(params))
        result = view_image();
    if (result.size() != result_size)
    {
        // Shows the out-of-memory report itself and leaves a null image.
        remade_result = true;
        result = view_image(result_size.width(), result_size.height());
    }
    // The planes have the photo's size; an unsampled result that could not
    // be made leaves them empty, as a photo without pixels would.
    const QSize plane_size = params.samples ? QSize(width, height) : result.size();

    // Every plane is made before any is replaced, so a plane that cannot be
    // allocated leaves them all as they were. The polygon plane is made by
    // the polygon drawing, and only when there are polygons.
    plane* const optimized = params.image_mask_optimized;
    plane* const stain = params.image_mask_stain;
    const std::array<plane_slot, 3> planes = {
        {{params.image_mask_brush, plane_untouched, params.remade_brush},
         {optimized, 255, [optimized](plane made) { *optimized = std::move(made); }},
         {stain, plane_untouched, [stain](plane made) { *stain = std::move(made); }}}};
    std::array<plane, 3> made;
    std::array<bool, 3> remade{};
    for (std::size_t i = 0; i < planes.size(); ++i)
    {
        const plane& current = *planes[i].current;
        if (current.size() == plane_size)
            continue;
        made[i] = plane(plane_size.width(), plane_size.height());
        made[i].fill(zev::pixel_w{{planes[i].fill}});
        remade[i] = true;
    }
    bool any_remade = remade_result;
    for (std::size_t i = 0; i < planes.size(); ++i)
        if (remade[i])
        {
            planes[i].take(std::move(made[i]));
            any_remade = true;
        }
    // A turned AI mask of another size (none, or another photo's) stands
    // for zeros of this size until the AI mask is turned again: the ramp
    // reads them without a plane of their own.
    turned_ai_mask& turned = *params.image_mask_rotated;
    if (turned.size() != plane_size)
    {
        turned.set_zeros(plane_size);
        any_remade = true;
    }
    // A polygon plane of another size holds no drawing of this photo; it
    // stands for an untouched one until the drawing makes it anew.
    plane& polygon_plane = *params.image_mask_polygons;
    const bool polygons_dropped = !polygon_plane.empty() && polygon_plane.size() != plane_size;
    if (polygons_dropped)
    {
        polygon_plane = plane();
        any_remade = true;
    }
    // Bucket fills flood a new working mask.
    if (polygons_dropped || remade[1])
        polygon_drawing_stale();
    return any_remade;
}
}  // namespace vel
