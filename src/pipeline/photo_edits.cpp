#include "src/pipeline/photo_edits.h"

#include <cmath>

#include "src/pipeline/pipeline_controls.h"

void vel::fill_controls(const photo_edits& edits, pipeline_controls& controls)
{
    controls.lut_position = edits.lut_dial;
    controls.lut_loaded = edits.lut_enabled && !edits.lut_path.isEmpty();

    controls.black_point = edits.black_point;
    controls.white_point = edits.white_point;
    controls.midrange = edits.midrange;
    controls.mask_blur = whole_number(edits.mask_blur_field);
    controls.mask_enlarge = whole_number(edits.mask_enlarge_field);
    controls.mask_blur_inward = edits.mask_blur_inward;
    controls.dust_remover = edits.dust_remover_field;
    controls.hole_remover = edits.hole_remover_field;
    controls.highlight_edits = edits.edits_highlighted;
    controls.highlight_stains = edits.stains_highlighted;

    controls.background_blur = edits.background_blur;
    controls.tint_value = static_cast<float>(edits.tinting);
    controls.background_image_button = edits.image_button;
    controls.shadow_strength = whole_number(edits.shadow_strength_field);
    controls.output.background_path = edits.background_path;

    controls.rotation_dial = static_cast<int>(std::lround(double(edits.rotation) * 1000.0));
    controls.rotation_bilinear = edits.rotation_bilinear;
    controls.rotation_correction = edits.rotation_correction;
    controls.artificial_shadow = edits.artificial_shadow;
    controls.shadow_blur = edits.shadow_blur;
    controls.shadow_vertical_offset = edits.shadow_vertical_offset;

    output_controls& output = controls.output;
    output.size_mode = edits.size_mode;
    output.output_width = edits.output_width;
    output.output_height = edits.output_height;
    output.fill_scaling = edits.fill_scaling;
    output.padding = edits.padding;
    output.padding_in_pixels = edits.padding_in_pixels;
    output.margin = edits.margin;
    output.margin_in_pixels = edits.margin_in_pixels;
    output.use_shrink_rect = edits.use_shrink_rect;
}
