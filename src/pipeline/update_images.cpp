// The driver of an image update: the default record, the shrink-mask
// rectangle at its aspect ratio, the tint curves, the choice of build, and
// afterwards the output preview, the scene rectangles and the thumbnail.
#include "src/pipeline/mask_pipeline.h"

#include <algorithm>
#include <new>

#include <QSize>

#include "src/pipeline/preview_size.h"
#include "src/pipeline/thumbnail_key.h"
#include "src/pipeline/trace_impl.h"
#include "toolkit/core/simd_features.h"
#include "toolkit/image/out_of_memory.h"

namespace vel
{
namespace
{
// The rectangle's right edge back inside width: moved left, keeping its
// width, but not past the left edge; a rectangle wider than the photo is then
// cut to it with its height following the ratio.
void move_inside(QRectF& rect, double width)
{
    // In a photo 100 wide, a rectangle at 80 with width 40 moves to 60.
    if (rect.x() + rect.width() > width)
        rect.moveLeft(std::max(0.0, width - rect.width()));
}

void cut_at_left_edge(QRectF& rect)
{
    if (rect.x() < 0)
    {
        // The width is cut first, while x still tells by how much: x -20 and width 100 become x 0
        // and width 80, so the right edge stays.
        rect.setWidth(rect.width() + rect.x());
        rect.moveLeft(0);
    }
}

}  // namespace

// A null params asks for the pipeline's own update; it is filled with the default record, which
// stays with the caller. A record passed in runs even while updates are held.
void mask_pipeline::update_images(std::unique_ptr<update_images_parameters>& params, bool fast_mode)
{
    // Taken before params is filled, since it also decides at the end whether the thumbnail is
    // renewed.
    const bool own_record = !params;
    if (own_record && image_updates_held())
    {
        keep_held_update();
        return;
    }
    // One snapshot for the update and every update it runs inside itself.
    const controls_scope snapshot(*this);
    try
    {
        if (own_record)
        {
            if (image_mask_optimized.width() != image_input_rotated.width() ||
                image_mask_optimized.height() != image_input_rotated.height())
            {
                // Takes the result's size; prepare_images() makes the plane again, also filled
                // with 255, if the update needs another size.
                plane opaque(image_result.width(), image_result.height());
                opaque.fill(zev::pixel_w{{255}});
                image_mask_optimized = std::move(opaque);
            }
            params = default_parameters(controls.view_mode);
        }
        VEL_TRACE("!!params->image_ai_shadow", params->image_ai_shadow != nullptr);
        if (controls.view_mode == vel::view_mode::output)
            params->overlay = false;
        // Made before the return for a missing photo, so a preview image is there in that case
        // too.
        if (image_output_preview.empty())
            image_output_preview = view_image(100, 100, true);
        // Without a photo the result is emptied and everything after the build is skipped, the
        // repaints and the thumbnail included.
        if (image_input.empty())
        {
            *params->image_result = view_image();
            if (params->image_result == &image_result)
                result_photo_path.clear();
            return;
        }
        // Comes before the build, because run_pipeline() works with params.crop as it finds it.
        keep_aspect_ratio(*params);
        VEL_TRACE("!!params->image_ai_shadow", params->image_ai_shadow != nullptr);
        if (!controls.shrink_mask)
            document.fit_crop(QRectF(0, 0, image_input_rotated.width(), image_input_rotated.height()));
        update_black_white_point_curves();
        if (zev::simd_use_avx2())
            update_images_avx2(*params, fast_mode);
        else
            update_images_sse2(*params, fast_mode);
        // The path goes with the pipeline's own result only; a composite into another image leaves
        // it alone.
        if (params->image_result == &image_result)
            result_photo_path = image_result.empty() ? QString() : editing.loaded_photo_path();
        VEL_TRACE("!!params->image_ai_shadow", params->image_ai_shadow != nullptr);
    }
    catch (const std::bad_alloc&)
    {
        // Returning here keeps the views and the thumbnail from being renewed after an update that
        // did not finish.
        zev::show_out_of_memory_message(image_input_rotated.size());
        return;
    }

    if (controls.view_mode == vel::view_mode::output)
    {
        // The preview comes first, as the scene rectangles take its size.
        update_output_preview();
        window.set_view_scene_rects(QRectF(0, 0, image_output_preview.width(), image_output_preview.height()));
        window.fit_navigation_to_photo();
        window.repaint_output_view();
    }
    window.repaint_external_image();
    if (own_record)
        update_thumbnail();
}

// Fits two rectangles, the record's crop and the document's: each keeps its height and gets its
// width from the ratio, so at 3:2 a height of 200 gives a width of 300.
void mask_pipeline::keep_aspect_ratio(update_images_parameters& params)
{
    if (!controls.shrink_mask || !controls.aspect_ratio)
        return;
    const double numerator = controls.aspect_numerator;
    const double denominator = controls.aspect_denominator;
    // Written as a negation so that a NaN is turned away along with zero and negative values; both
    // numbers are divisors below.
    if (!(numerator > 0 && denominator > 0))
        return;
    const double width = image_input_rotated.width();
    const double height = image_input_rotated.height();
    QRectF& crop = params.crop;

    // Keeps the bottom edge one pixel short of the photo's: with height 1000 and y 700, a crop
    // height of 400 becomes 299.
    if (crop.y() + crop.height() >= height)
        crop.setHeight(height - 1 - crop.y());
    // The document's crop is fitted alongside the record's.
    QRectF fitted = document.crop();
    if (fitted.y() < 0)
    {
        // The height shrinks before the move resets y: y -30 and height 200 become y 0 and height
        // 170. The width is derived only afterwards.
        fitted.setHeight(fitted.height() + fitted.y());
        fitted.moveTop(0);
    }
    fitted.setWidth(fitted.height() * numerator / denominator);
    crop.setWidth(numerator * crop.height() / denominator);
    move_inside(fitted, width);
    move_inside(crop, params.image_input_rotated.width);
    cut_at_left_edge(fitted);
    cut_at_left_edge(crop);
    // Such a rectangle already starts at 0 here, so only its size changes: in a photo 600 wide at
    // 3:2 it becomes 600 x 400.
    if (fitted.width() > width)
    {
        fitted.setWidth(width);
        fitted.setHeight(static_cast<float>(width) * static_cast<float>(denominator) /
                         static_cast<float>(numerator));
    }
    document.fit_crop(fitted);
}

void mask_pipeline::update_thumbnail()
{
    const QString key = thumbnail_key(editing.loaded_photo_path());
    auto entry = thumbnail_previews.find(key);
    if (entry == thumbnail_previews.end())
    {
        // For the last captured key no blank entry is made, and the check further down leaves an
        // existing one as it is.
        if (key == last_captured_thumbnail_key)
            return;
        // A transparent image stands in first, so the photo has an entry even when there is no
        // result to scale.
        QImage blank(max_preview_size, QImage::Format_ARGB32);
        blank.fill(Qt::transparent);
        entry = thumbnail_previews.emplace(key, blank).first;
    }
    if (image_result.empty() || key == last_captured_thumbnail_key)
        return;
    // The check above rules out an empty result, so the height divided by is not zero.
    const QSize size = preview_size(static_cast<double>(image_result.width()) / image_result.height());
    entry->second = image_result.scaled_fast(size.width(), size.height()).impl;
    window.repaint_thumbnails();
}
}  // namespace vel
