#include "src/pipeline/pipeline_controls.h"

#include <QString>

#include "src/pipeline/mask_pipeline.h"
#include "src/pipeline/stain_remover.h"
#include "toolkit/core/number_text.h"

namespace vel
{
float decimal_number(const QString& text)
{
    return static_cast<float>(zev::read_field_number(text).value_or(0.0));
}

mask_pipeline::controls_scope::controls_scope(mask_pipeline& pipeline) : pipeline(pipeline)
{
    if (pipeline.updates_running++ == 0)
        pipeline.controls = pipeline.build_controls();
}

pipeline_controls mask_pipeline::build_controls() const
{
    ++snapshots_built;
    pipeline_controls built;
    fill_controls(editing.edits(), built);
    built.background_type = editing.background();
    built.shrink_mask = editing.shrink_mask();
    built.aspect_ratio = editing.crop_aspect_ratio_kept();
    built.aspect_numerator = static_cast<float>(editing.crop_aspect_numerator());
    built.aspect_denominator = static_cast<float>(editing.crop_aspect_denominator());
    built.output.photo_scale = editing.photo_scale();
    built.output.photo_shift = editing.photo_shift();
    window.add_window_controls(built);
    return built;
}

// Outside an update the few values an operation reads come straight from
// the editing state, in the units the snapshot gives them.

int mask_pipeline::rotation_dial() const
{
    return updates_running > 0 ? controls.rotation_dial
                               : thousandths_of(editing.edits().rotation);
}

bool mask_pipeline::rotation_bilinear() const
{
    return updates_running > 0 ? controls.rotation_bilinear : editing.edits().rotation_bilinear;
}

float mask_pipeline::tint_value() const
{
    return updates_running > 0 ? controls.tint_value : static_cast<float>(editing.edits().tinting);
}

vel::view_mode mask_pipeline::shown_view_mode() const
{
    return updates_running > 0 ? controls.view_mode : window.shown_view_mode();
}

std::optional<stain_limits> mask_pipeline::stain_remover_limits() const
{
    if (updates_running > 0)
        return stain_limits_from(controls.hole_remover, controls.dust_remover);
    const photo_edits& edits = editing.edits();
    return stain_limits_from(edits.hole_remover_field, edits.dust_remover_field);
}

ramp_points mask_pipeline::mask_ramp_points() const
{
    if (updates_running > 0)
        return {controls.black_point, controls.white_point, controls.midrange};
    const photo_edits& edits = editing.edits();
    return {edits.black_point, edits.white_point, edits.midrange};
}
}  // namespace vel
