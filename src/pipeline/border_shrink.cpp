// The subject's bounding box (rect_border) and the automatic crop.
#include "src/pipeline/mask_pipeline.h"

#include "src/pipeline/mask_shrink.h"
#include "toolkit/core/scope.h"
#include "toolkit/core/timer.h"

namespace vel
{
namespace
{
constexpr int full_search_delay_ms = 200;

bool wider_and_higher_than_two(const plane& values)
{
    return values.width() > 2 && values.height() > 2;
}
}  // namespace

// Finds the subject's bounds from the optimized mask, the brush plane and the stain plane. A fast
// call searches by sampling and books a full one to follow; a call turned away as busy or not yet
// due only sets border_behind, which border_current acts on later.
void mask_pipeline::border_shrink(bool fast_mode, bool forced)
{
    if (image_mask_optimized.empty() || document.brush().empty())
        return;
    if (!wider_and_higher_than_two(document.brush()) || !wider_and_higher_than_two(stain_plane) ||
        !wider_and_higher_than_two(image_mask_optimized) || document.brush().size() != stain_plane.size() ||
        document.brush().size() != image_mask_optimized.size())
        return;
    if (border_search_busy ||
        !border_search_due(fast_mode, forced, border_search_first_call, border_search_end, zev::steady_now()))
    {
        border_behind = true;
        return;
    }
    border_search_first_call = false;
    // A fast search samples; a call while this one runs may come with
    // changed planes.
    border_behind = fast_mode;

    border_search_busy = true;
    zev::timer timer("border_shrink", true);
    // The guard clears the busy flag on every way out, an exception included; left set, it would
    // turn away each later search.
    const zev::scope_exit done([this] {
        border_search_busy = false;
        window.repaint_main_view();
    });

    if (!fast_mode)
    {
        turn_working_photo(current_rotation(), rotation_bilinear());
        update_image_mask_combined_rotated();
        timer.checkpoint("rotate images", static_cast<int32_t>(std::min<int64_t>(image_input_rotated.size_in_bytes(),
                                                                                  INT32_MAX)));
    }
    else
    {
        QRectF crop = document.crop();
        // The crop is cut at the brush plane's right and bottom edges: with a plane 100 wide, x 80
        // and width 30 become width 20.
        if (crop.x() + crop.width() > document.brush().width())
            crop.setWidth(document.brush().width() - crop.x());
        if (crop.y() + crop.height() > document.brush().height())
            crop.setHeight(document.brush().height() - crop.y());
        document.fit_crop(crop);
    }

    const subject_search found =
        find_subject(image_mask_optimized.impl.to_image_access_w8(), document.brush().impl.to_image_access_w8(),
                     stain_plane.impl.to_image_access_w8(), document.crop(), document.mask_shift_x(),
                     document.mask_shift_y(), fast_mode);
    // The extreme points are replaced even when nothing was found, while rect_border then keeps
    // its earlier bounds.
    subject_extreme_points = found.extremes;
    if (found.found)
        rect_border = found.bounds;

    border_search_end = zev::steady_now();
    // The follow-up is not forced, so border_search_due may still refuse it; border_behind then
    // stays true.
    if (fast_mode)
        run_later(full_search_delay_ms, [this] {
            border_shrink(false, false);
            window.repaint_main_view();
        });
}

void mask_pipeline::border_current()
{
    // Forcing does not get past the busy flag or the size checks, so the bounds can still be old
    // on return.
    if (border_behind)
        border_shrink(false, true);
}

void mask_pipeline::mask_shrink()
{
    if (image_mask_rotated.empty() || document.brush().empty())
        return;
    zev::timer timer("mask_shrink", true);
    document.shrink_crop_to(automatic_crop(image_input_rotated.size()));
}
}  // namespace vel
