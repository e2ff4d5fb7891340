// The stain remover in the pipeline: the limits from the stain fields, the
// planes of the window, and the pause while the user drags over the view.
#include "src/pipeline/mask_pipeline.h"

#include "src/pipeline/stain_remover.h"
#include "toolkit/core/timer.h"
#include "toolkit/widgets/pointer_state.h"

namespace vel
{
namespace
{
// While a button is held over the main view (a stroke, a drag) the groups are
// not searched again: the last stain plane stays.
bool pointer_held_over(const pipeline_window& window)
{
    if (zev::mouse_buttons() == Qt::NoButton)
        return false;
    const QPoint position = window.main_view_from_global(zev::cursor_position());
    return QRect(QPoint(0, 0), window.main_view_size()).contains(position);
}
}  // namespace

bool mask_pipeline::stain_search_paused() const
{
    return pointer_held_over(window);
}

bool mask_pipeline::stain_search_due() const
{
    return controls.stain_remover && !document.brush().empty() &&
           stain_remover_limits() && !stain_search_paused();
}

void mask_pipeline::remove_stains_new(QRect)
{
    if (stain_search_paused())
        return;
    const QSize photo = image_input_rotated.size();
    zev::timer timer("remove_stains_new", true, uint64_t(stain_plane.width()) * uint64_t(stain_plane.height()));
    reset_stain_plane(stain_plane, photo);
    const int32_t plane_bytes = static_cast<int32_t>(int64_t(stain_plane.width()) * stain_plane.height());
    timer.checkpoint("init", plane_bytes);
    const std::optional<stain_limits> limits = stain_remover_limits();
    if (!limits || !controls.stain_remover || document.brush().empty())
        return;
    const int32_t photo_bytes = static_cast<int32_t>(int64_t(photo.width()) * photo.height() * 4);
    mark_stains(image_mask_optimized.impl.to_image_access_w8(), document.brush().impl.to_image_access_w8(), *limits,
                stain_plane.impl.to_image_access_w8(), &timer, photo_bytes);
}
}  // namespace vel
