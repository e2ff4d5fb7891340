// The image-update pipeline, first half: the record's crop and region, the
// result image and the planes at the photo's size, then the mask stages in
// their order. The second half (background, views, shadows) is in
// update_views.cpp; the per-pixel work in pipeline_kernels_simd.cpp.
#include "src/pipeline/mask_pipeline.h"

#include <array>

#include "src/pipeline/pipeline_kernels.h"
#include "src/pipeline/trace_impl.h"
#include "src/pipeline/update_stages.h"
#include "toolkit/core/timer.h"

namespace vel
{
namespace
{
zev::image_access_w8 plane_access(plane& values)
{
    if (values.empty())
        return {};
    zev::image_access_w8 access;
    access.data = reinterpret_cast<zev::pixel_w*>(values.scan_line(0));
    access.width = values.width();
    access.height = values.height();
    return access;
}

int32_t byte_count(const plane& values)
{
    return static_cast<int32_t>(static_cast<int64_t>(values.width()) * values.height());
}

struct plane_slot
{
    plane* target;
    unsigned char fill;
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
    zev::timer timer("update_images", true,
                     static_cast<uint64_t>(photo_bytes + byte_count(*params.image_mask_rotated)));

    if (!controls.shrink_mask || params.crop.width() <= 0 || params.crop.height() <= 0)
        params.crop = QRectF(0, 0, width, height);
    if (params.image_result == &image_result)
        window.save_settings();
    params.region = normalized_update_region(params.region, width, height);
    prepare_images(params);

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
    plane& mask = *params.image_mask_optimized;
    update_mask(params.region, params.image_input_rotated, plane_access(*params.image_mask_rotated),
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

void mask_pipeline::prepare_images(update_images_parameters& params)
{
    const int width = params.image_input_rotated.width;
    const int height = params.image_input_rotated.height;
    view_image& result = *params.image_result;
    if (result.width() != width || result.height() != height)
    {
        // Shows the out-of-memory report itself and leaves a null image.
        result = view_image(width, height);
    }

    // Every plane is made before any is replaced, so a plane that cannot be
    // allocated leaves them all as they were.
    const std::array<plane_slot, 5> planes = {{{params.image_mask_brush, plane_untouched},
                                              {params.image_mask_polygons, plane_untouched},
                                              {params.image_mask_optimized, 255},
                                              {params.image_mask_stain, plane_untouched},
                                              {params.image_mask_rotated, 0}}};
    std::array<plane, 5> made;
    std::array<bool, 5> remade{};
    for (std::size_t i = 0; i < planes.size(); ++i)
    {
        const plane& current = *planes[i].target;
        if (current.width() == result.width() && current.height() == result.height())
            continue;
        made[i] = plane(result.width(), result.height());
        made[i].fill(zev::pixel_w{{planes[i].fill}});
        remade[i] = true;
    }
    for (std::size_t i = 0; i < planes.size(); ++i)
        if (remade[i])
            *planes[i].target = std::move(made[i]);
}
}  // namespace vel
