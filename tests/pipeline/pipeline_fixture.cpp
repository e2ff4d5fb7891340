/*
 * Gives the pipeline tests their starting state and a record of what the window was asked. A test
 * loads a photo, adds an AI mask if it needs one, sets its control values and then runs an update.
 * The window methods here append their own names to one list in the order they are called, so a
 * test can count requests or compare their order.
 */
#include "tests/pipeline/pipeline_fixture.h"

#include <algorithm>

namespace pipeline_test
{
void recording_window::update_external_image(const vel::view_image& composed, vel::view_image& output)
{
    calls.push_back("update_external_image");
    // Matched by address, not by content: load_photo points background_display at the pipeline's
    // own image, and until then it is null and nothing is counted.
    if (&composed == background_display)
        ++background_conversions;
}

void recording_window::set_view_scene_rects(const QRectF& rect)
{
    calls.push_back("set_view_scene_rects");
    scene_rect = rect;
}

int recording_window::count(const std::string& call) const
{
    return static_cast<int>(std::count(calls.begin(), calls.end(), call));
}

vel::photo_image make_photo(int width, int height, uint32_t colour)
{
    vel::view_image pixels(width, height);
    pixels.impl.fill(colour);
    return pixels.to_freeimage();
}

vel::plane make_plane(int width, int height, uint8_t value)
{
    vel::plane values(width, height);
    values.fill(zev::pixel_w{{value}});
    return values;
}

void pipeline_fixture::load_photo(int width, int height, uint32_t colour)
{
    pipeline.image_input = make_photo(width, height, colour);
    pipeline.image_input_rotated = pipeline.image_input;
    pipeline.editing.set_loaded_photo_path("/photos/sky.v2.jpg");
    window.background_display = &pipeline.image_background_display;
}

void pipeline_fixture::load_ai_mask_for(const vel::plane& working)
{
    // The inversion works on a copy, since working is the mask the test expects back. The
    // document's mask and the pipeline's rotated one get the same plane, which fits a photo that
    // is not turned.
    vel::plane ai = working;
    ai.invert();
    pipeline.document.read_ai_mask(ai);
    pipeline.image_mask_rotated = ai;
}

void pipeline_fixture::update(bool fast_mode)
{
    std::unique_ptr<vel::update_images_parameters> params;
    update(params, fast_mode);
}

void pipeline_fixture::update(std::unique_ptr<vel::update_images_parameters>& params, bool fast_mode)
{
    pipeline.update_images(params, fast_mode);
}

void pipeline_fixture::edit_as_controls()
{
    // The dial counts in thousandths, so 1500 becomes 1.5; the divisor is a double to keep the
    // fraction.
    editing.set_edit(&vel::photo_edits::rotation, static_cast<float>(controls.rotation_dial / 1000.0));
    editing.set_edit(&vel::photo_edits::rotation_bilinear, controls.rotation_bilinear);
    editing.set_edit(&vel::photo_edits::tinting, static_cast<int>(controls.tint_value));
    editing.set_edit(&vel::photo_edits::black_point, controls.black_point);
    editing.set_edit(&vel::photo_edits::white_point, controls.white_point);
    editing.set_edit(&vel::photo_edits::midrange, controls.midrange);
    editing.set_edit(&vel::photo_edits::hole_remover_field, controls.hole_remover);
    editing.set_edit(&vel::photo_edits::dust_remover_field, controls.dust_remover);
}
}  // namespace pipeline_test
