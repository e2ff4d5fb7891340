// What one photo's step of a folder run allocates, from the code that does
// it. Per pixel of the photo, W x H:
//
// AI mask (ml task): the photo copied for the task (4), the mask computed
// and scaled to the photo's size (1 + 1), delivered as a plane (1) and
// turned to the rotation (1). AI shadow, after it: the composition it is
// computed from (4), its photo-image copy for the task (4) and the task's
// clone before scaling (4), the shadow scaled and its alpha (1 + 1),
// delivered and turned (1 + 1), beside the two mask planes held (2): 18 at
// the peak by this list, 21.6 measured for a 6-megapixel photo (FreeImage's
// scaling and the heap take the rest): weighed as 24. The four planes
// delivered and turned stay held (4).
//
// Saving: the composite (4, a view image of the photo's size), the output
// copy of it as a photo image (4), one more copy for centring, a border or
// the crop (4), the encoder's file image in memory or the 24-bit copy of a
// JPEG (4), and ExifTool's copy of the written file while it writes its
// tags, in the same memory group (4): 20, and the 4 AI planes held: 24.
//
// Saving measured 16.5 for a PNG of the photo's size (ExifTool not counted).
// The step's peak after the load is the larger phase: 24. The load itself
// weighs the decoder's bitmaps and the program's copies of the photo (the
// working photo, its planes and the shown composition): in a run, what the
// photo before held of them per pixel, which the next, made with the same
// settings, holds too.
//
// Fixed: a specific output size composes a canvas of that size, the subject
// scaled into it, and encodes and tags it (4 x 4 per canvas pixel); an image
// background is copied, blurred, the photo laid over it, blended, encoded
// and tagged (7 x 4 per background pixel).
#include "src/document/run_memory.h"

#include <algorithm>
#include <limits>

#include "src/pipeline/mask_pipeline.h"
#include "src/pipeline/output_composition.h"
#include "src/pipeline/output_controls.h"
#include "src/pipeline/pipeline_controls.h"

namespace vel
{
namespace
{
constexpr uint64_t canvas_bytes_per_pixel = 4 * 4;
constexpr uint64_t background_bytes_per_pixel = 7 * 4;
constexpr uint64_t megabyte = 1024 * 1024;

uint64_t fixed_bytes(const output_context& output)
{
    uint64_t bytes = 0;
    const output_controls& controls = output.controls;
    if (controls.size_mode == output_size_mode::specific && specific_size_given(controls))
        bytes += uint64_t(*controls.output_width.whole()) * uint64_t(*controls.output_height.whole()) *
                 canvas_bytes_per_pixel;
    if (is_image_background(output.background_type) && output.background_loaded != nullptr && !output.background_loaded->empty())
    {
        const QSize size = output.background_size.isEmpty() ? output.background_loaded->size() : output.background_size;
        bytes += uint64_t(std::max(0, size.width())) * uint64_t(std::max(0, size.height())) *
                 background_bytes_per_pixel;
    }
    return bytes;
}
}  // namespace

uint64_t held_copies_per_pixel(const mask_pipeline& pipeline)
{
    const photo_image& photo = pipeline.image_input;
    if (photo.empty() || photo.width() <= 0 || photo.height() <= 0)
        return 0;
    const photo_image& working = pipeline.image_input_rotated;
    uint64_t bytes = 0;
    if (!working.empty() && working.scan_line(0) != photo.scan_line(0))
        bytes += uint64_t(working.size_in_bytes());
    bytes += uint64_t(pipeline.image_mask_rotated.size_in_bytes());
    for (const plane* held : {&pipeline.document.ai_mask(), &pipeline.document.ai_shadow(),
                              &pipeline.image_mask_optimized, &pipeline.document.brush(),
                              &pipeline.image_mask_polygons, &pipeline.stain_plane})
        bytes += uint64_t(held->size_in_bytes());
    for (const view_image* held :
         {&pipeline.image_result, &pipeline.image_result_external, &pipeline.image_output_preview})
        if (!held->impl.reads_pixels_of(working.impl))
            bytes += uint64_t(held->size_in_bytes());
    const uint64_t pixels = uint64_t(photo.width()) * uint64_t(photo.height());
    return (bytes + pixels - 1) / pixels;
}

namespace
{
// What a load's copies are weighed as: never more than the bound for any
// picture, which a small photo with images of the view's size could pass.
uint64_t load_copies(uint64_t copies_per_pixel)
{
    return copies_per_pixel == 0 ? zev::program_bytes_per_pixel
                                 : std::min(copies_per_pixel + window_copies_per_pixel, zev::program_bytes_per_pixel);
}
}  // namespace

zev::picture_work folder_step_work(const output_context& output, uint64_t copies_per_pixel)
{
    return {load_copies(copies_per_pixel) + step_bytes_per_pixel_after_load, fixed_bytes(output)};
}

zev::picture_work ai_run_work(uint64_t copies_per_pixel)
{
    return {load_copies(copies_per_pixel) + ai_bytes_per_pixel_after_load, 0};
}

uint64_t folder_step_bytes_after_load(const output_context& output, uint64_t width, uint64_t height)
{
    return zev::picture_work_bytes({step_bytes_per_pixel_after_load, fixed_bytes(output)}, width, height);
}

QString folder_step_refusal(const output_context& output, uint64_t width, uint64_t height, uint64_t available)
{
    if (available == 0)
        return QString();
    const uint64_t needed = folder_step_bytes_after_load(output, width, height);
    if (needed <= available)
        return QString();
    return zev::memory_refusal(width, height, needed, available);
}
}  // namespace vel
