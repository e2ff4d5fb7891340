// The output composition as operations of the pipeline: they gather the
// pipeline's state and controls and run the shared steps.
#include "src/pipeline/mask_pipeline.h"

namespace vel
{
// Gathers everything the shared save steps read into one context. During an update the stored
// controls are used, so the output matches the values that update works with.
output_context mask_pipeline::output_state() const
{
    // An output composed outside an update reads the values as they are now.
    const pipeline_controls now = updates_running > 0 ? controls : build_controls();
    output_context context;
    context.controls = now.output;
    context.background_type = now.background_type;
    context.rect_border = rect_border;
    context.crop_rect = document.crop();
    context.mask_shift_x = document.mask_shift_x();
    context.mask_shift_y = document.mask_shift_y();
    context.background_blur = now.background_blur;
    context.input_width = image_input.width();
    context.background_size = image_background.size();
    // These two are pointers to the pipeline's own images, not copies: the context must not
    // outlive the pipeline.
    context.profile_source = &image_input_rotated;
    context.background_loaded = &image_background_loaded;
    return context;
}

int mask_pipeline::output_parameters(QRect subject) const
{
    // The qualification is needed: inside the class the plain name finds this member, which hides
    // the free function. The stored controls are read here, even outside an update.
    return vel::output_parameters(controls.output, subject);
}

// The composite is a view_image whatever the type of out, so one composition can be written to
// either image type.
template <typename T>
void mask_pipeline::save_without_background(T& out, QString& name, const view_image& composite) const
{
    vel::save_without_background(output_state(), out, name, composite);
}

template <typename T>
void mask_pipeline::save_with_background(T& out, QString& name, const view_image& composite) const
{
    vel::save_with_background(output_state(), out, name, composite);
}

// The border's width is worked out around rect_border, the same box output_state hands to the save
// steps.
template <typename T>
T mask_pipeline::add_border(const T& image) const
{
    return vel::add_border(image, output_parameters(rect_border), controls.background_type,
                           controls.output.fill_transparent_with_white);
}

template <typename T>
T mask_pipeline::center_image(const T& image, int dx, int dy) const
{
    return vel::center_image(image, dx, dy, controls.background_type);
}

// Composes into image_output_preview by the same steps as a save, so the preview follows their
// rules.
void mask_pipeline::update_output_preview()
{
    // The save steps require a name to work on; the preview drops it.
    QString name;
    // Chosen as in output_state: the stored value during an update, the editing state's current
    // one outside it.
    const background_kind kind = updates_running > 0 ? controls.background_type : editing.background();
    if (is_image_background(kind))
        save_with_background(image_output_preview, name, image_result);
    else
        save_without_background(image_output_preview, name, image_result);
}

// The template bodies stand in this source file, so other files can link only to the types
// instantiated here. Another image type needs its own line for each operation it uses.
template void mask_pipeline::save_without_background(photo_image&, QString&, const view_image&) const;
template void mask_pipeline::save_without_background(view_image&, QString&, const view_image&) const;
template void mask_pipeline::save_with_background(photo_image&, QString&, const view_image&) const;
template void mask_pipeline::save_with_background(view_image&, QString&, const view_image&) const;
template photo_image mask_pipeline::add_border(const photo_image&) const;
template view_image mask_pipeline::add_border(const view_image&) const;
template photo_image mask_pipeline::center_image(const photo_image&, int, int) const;
template view_image mask_pipeline::center_image(const view_image&, int, int) const;
}  // namespace vel
