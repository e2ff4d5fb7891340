/*
 * Builds the snapshot of control values an image update works from, and answers for single values.
 * While updates_running is above zero the getters read the stored snapshot; otherwise they convert
 * the current edit values afresh, or ask the window for the view mode. Both ways of reading edit
 * values go through fill_controls, so their units agree.
 */
#include "src/pipeline/pipeline_controls.h"

#include "src/pipeline/mask_pipeline.h"
#include "src/pipeline/stain_remover.h"

namespace vel
{
pipeline_controls::pipeline_controls()
{
    fill_controls(photo_edits(), *this);
}

mask_pipeline::controls_scope::controls_scope(mask_pipeline& pipeline) : pipeline(pipeline)
{
    // Only the outermost scope takes the snapshot; a nested one raises the count and shares it.
    // The count is already 1 while build_controls runs, so a getter called from there would read
    // the previous snapshot.
    if (pipeline.updates_running++ == 0)
        pipeline.controls = pipeline.build_controls();
}

pipeline_controls mask_pipeline::build_controls() const
{
    ++snapshots_built;
    pipeline_controls built;
    fill_controls(editing.edits(), built);
    built.output.photo_scale = editing.photo_scale();
    built.output.photo_shift = editing.photo_shift();
    // The window goes last and so finds the edit values already filled in.
    window.add_window_controls(built);
    return built;
}

// Outside an update the few values an operation reads come straight from
// the editing state, converted as the snapshot converts them (by their rows).

pipeline_controls mask_pipeline::edit_controls() const
{
    pipeline_controls made;
    fill_controls(editing.edits(), made);
    return made;
}

int mask_pipeline::rotation_dial() const
{
    return updates_running > 0 ? controls.rotation_dial : edit_controls().rotation_dial;
}

bool mask_pipeline::rotation_bilinear() const
{
    return updates_running > 0 ? controls.rotation_bilinear : edit_controls().rotation_bilinear;
}

float mask_pipeline::tint_value() const
{
    return updates_running > 0 ? controls.tint_value : edit_controls().tint_value;
}

vel::view_mode mask_pipeline::shown_view_mode() const
{
    return updates_running > 0 ? controls.view_mode : window.shown_view_mode();
}

std::optional<stain_limits> mask_pipeline::stain_remover_limits() const
{
    if (updates_running > 0)
        return stain_limits_from(controls.hole_remover, controls.dust_remover);
    const pipeline_controls now = edit_controls();
    return stain_limits_from(now.hole_remover, now.dust_remover);
}

ramp_points mask_pipeline::mask_ramp_points() const
{
    if (updates_running > 0)
        return {controls.black_point, controls.white_point, controls.midrange};
    const pipeline_controls now = edit_controls();
    return {now.black_point, now.white_point, now.midrange};
}
}  // namespace vel
