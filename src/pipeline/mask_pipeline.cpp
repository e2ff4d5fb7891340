/*
 * Sets up the pipeline's shared services: delayed tasks, the hold on image updates, and the
 * default record an update works from. The record holds pointers to the pipeline's own planes and
 * a view of the turned photo's pixels, not copies, so it must not outlive them.
 */
#include "src/pipeline/mask_pipeline.h"

#include <cstring>

#include <QTimer>

namespace vel
{
namespace
{
// The photo's pixels as the kernels read them: a photo of 4 bytes per pixel
// (every loaded photo is converted to one); the null view for any other and
// for none, which composes nothing.
zev::image_access_argb32 photo_access(photo_image& photo)
{
    if (photo.empty() || photo.width() == 0 || photo.height() == 0 || photo.bytes_per_pixel() != 4)
        return {};
    return {reinterpret_cast<zev::pixel_argb*>(photo.scan_line(0)), photo.width(), photo.height(), photo.pitch()};
}
}  // namespace

bool holds_varying_values(const plane& values)
{
    const int64_t count = static_cast<int64_t>(values.width()) * values.height();
    if (count < 2)
        return false;
    const unsigned char* bytes = values.scan_line(0);
    // Comparing the bytes with themselves shifted by one is equal only if each matches its
    // neighbour: 7 7 7 gives false, 7 7 9 true. It reads all rows as one run, so they must lie
    // without gaps.
    return std::memcmp(bytes, bytes + 1, static_cast<std::size_t>(count - 1)) != 0;
}

pipeline_window::~pipeline_window() = default;

mask_pipeline::mask_pipeline(pipeline_window& owner, editing_state& state) : window(owner), document(state), editing(state)
{
    run_later = [this](int milliseconds, std::function<void()> task) {
        // With deferred_calls as the context, a timer still pending when that member is destroyed
        // never runs its task.
        QTimer::singleShot(milliseconds, &deferred_calls, std::move(task));
    };
}

mask_pipeline::~mask_pipeline() = default;

bool mask_pipeline::release_image_updates()
{
    // With two holds the first release leaves 1 and returns false; the second reaches 0 and
    // reports the request. A release without a hold leaves the count at 0.
    if (update_holds == 0 || --update_holds > 0)
        return false;
    const bool asked = held_update_asked;
    held_update_asked = false;
    return asked;
}

std::unique_ptr<update_images_parameters> mask_pipeline::default_parameters(vel::view_mode view_mode)
{
    auto params = std::make_unique<update_images_parameters>();
    params->region = QRect();
    params->image_input_rotated = photo_access(image_input_rotated);
    params->image_mask_rotated = &image_mask_rotated;
    params->image_mask_stain = &stain_plane;
    params->image_mask_optimized = &image_mask_optimized;
    params->image_mask_brush = &document.brush();
    // The brush is only lent for reading, so a plane made anew is moved back into the document,
    // its owner.
    params->remade_brush = [this](plane untouched) { document.take_remade_brush(std::move(untouched)); };
    params->image_mask_polygons = &image_mask_polygons;
    // A uniform shadow is passed as null, like a missing one.
    params->image_ai_shadow = holds_varying_values(document.ai_shadow()) ? &document.ai_shadow() : nullptr;
    params->image_result = &image_result;
    params->crop = document.crop();
    params->overlay = true;
    params->view_mode = view_mode;
    return params;
}
}  // namespace vel
