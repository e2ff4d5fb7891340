// Rotation: the dial's change carried into the AI shadow, the mask and the
// views, and the automatic correction from the subject's lean.
#include "src/pipeline/mask_pipeline.h"

#include <iostream>

#include "src/pipeline/rotation_correction.h"
#include "toolkit/core/console_lines.h"
#include "toolkit/core/timer.h"

namespace vel
{
void mask_pipeline::turn_working_photo(float rotation, bool bilinear)
{
    if (rotation == 0 || image_input.empty())
    {
        // Shared already, it keeps its pixels, and a copy keeps its block
        // when the size stays: records taken before still point at valid
        // pixels.
        image_input_rotated.share_pixels_of(image_input);
        return;
    }
    // Copy-assigned, so that the working photo keeps its pixel block when
    // the size stays: records taken before still point at valid pixels.
    image_input_rotated = static_cast<const photo_image&>(image_input.rotated(rotation, bilinear));
}

void mask_pipeline::apply_rotation_dial(rotation_turn turn)
{
    const bool users_edit = turn == rotation_turn::user;
    zev::timer timer("dial_rotation", true);
    const float rotation = current_rotation();
    // The user's turn is one change of the planes and the dial's angle.
    document.turn_ai_shadow_to(rotation, users_edit);
    timer.checkpoint("rotate image_ai_shadow_original",
                     static_cast<int32_t>(std::min<int64_t>(document.ai_shadow().size_in_bytes(), INT32_MAX)));

    update_image_mask_combined_rotated();
    // Bucket fills flood the working mask of the turned AI mask.
    polygon_drawing_stale();
    timer.checkpoint("update_image_mask_combined_rotated");
    zev::image_access_argb32 photo;
    photo.width = image_input_rotated.width();
    photo.height = image_input_rotated.height();
    update_mask(QRect(0, 0, photo.width, photo.height), photo, image_mask_rotated.access(),
                image_mask_optimized.impl.to_image_access_w8(), false);
    timer.checkpoint("update_mask");
    // Forced: the search also turns the working photo, which a search
    // skipped for following another too closely would leave at the old angle.
    border_shrink(false, true);
    timer.checkpoint("border_shrink");
    std::unique_ptr<update_images_parameters> params;
    update_images(params, false);
    timer.checkpoint("update_images");
}

void mask_pipeline::rotation_correction()
{
    const int width = image_input.width();
    const int height = image_input.height();
    plane correction(width, height, true);
    // The AI mask as delivered has the unturned photo's orientation.
    zev::image_access_argb32 photo;
    photo.width = width;
    photo.height = height;
    update_mask(QRect(0, 0, width, height), photo, document.ai_mask().impl.to_image_access_w8(),
                correction.impl.to_image_access_w8(), false);
    // The box is searched in the working photo, turned by the rotation in
    // force; the mask measured is unturned, so the box is carried back to it.
    // No box yet for this photo (it was just made current, and the box of
    // the photo before is gone): this photo's is searched in its own mask,
    // leaving out what the brush and the stain remover took away, as the
    // border search does, and the lean is measured in it; rect_border itself
    // is left to that search.
    QRect measured_in = unturned_border(rect_border, current_rotation(), width, height);
    if (measured_in.isNull())
    {
        const subject_search found =
            find_subject(correction.impl.to_image_access_w8(), document.brush().impl.to_image_access_w8(),
                         stain_plane.impl.to_image_access_w8(), document.crop(), document.mask_shift_x(),
                         document.mask_shift_y(), false);
        if (found.found)
            measured_in = found.bounds;
    }
    rect_border = clamped_border(rect_border, width, height);
    measured_in = clamped_border(measured_in, width, height);
    merge_polygon_mask(measured_in, image_mask_polygons, correction);

    const std::optional<float> lean = subject_lean(correction.impl.to_image_access_w8(), measured_in);
    if (!lean)
        return;
    auto_rotation = *lean;
    if (zev::debug_lines_printed())
        std::cout << "rotation_correction: " << auto_rotation << " " << std::endl;
}
}  // namespace vel
