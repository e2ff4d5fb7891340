// The AI mask in the current rotation, the presence of the AI results, and
// the ramp from the rotated AI mask into the working mask.
#include "src/pipeline/mask_pipeline.h"

#include <algorithm>

#include "src/pipeline/mask_ramp.h"
#include "toolkit/core/timer.h"

namespace vel
{
float mask_pipeline::current_rotation() const
{
    return static_cast<float>(double(rotation_dial()) / 1000.0) + auto_rotation;
}

void mask_pipeline::update_image_mask_combined_rotated()
{
    ai_mask_present = holds_varying_values(document.ai_mask());
    const float rotation = current_rotation();
    if (can_generate_shadow_masks())
    {
        ai_shadow_present = document.ai_shadow_rotation() == rotation && holds_varying_values(document.ai_shadow());
        if (show_presence_progress)
            window.set_ai_progress((int(ai_mask_present) + int(ai_shadow_present)) * 50);
    }
    else
    {
        // A process without shadows has all it can have.
        ai_shadow_present = true;
        if (show_presence_progress)
            window.set_ai_progress(int(ai_mask_present) * 100);
    }
    if (rotation != 0)
        image_mask_rotated = document.ai_mask().rotated(rotation, rotation_bilinear());
    else
        image_mask_rotated.read_unturned(document.ai_mask());
}

void mask_pipeline::update_mask(QRect region, zev::image_access_argb32 input, zev::image_access_w8 mask_rotated,
                                zev::image_access_w8 mask_optimized, bool)
{
    zev::timer timer("update_mask", true, uint64_t(mask_optimized.pixel_count()));
    document.fit_crop(effective_crop(document.crop(), QSize(input.width, input.height)));
    // Target pixel (x, y) is photo pixel (x + left, y + top): the ramp reads
    // the source that much further on.
    apply_ramp(mask_rotated, mask_optimized,
               {document.crop(), document.mask_shift_x() + std::max(region.left(), 0),
                document.mask_shift_y() + std::max(region.top(), 0)},
               mask_ramp_points());
}

}  // namespace vel
