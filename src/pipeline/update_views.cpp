// The image-update pipeline, second half: the working background, then the
// image of the record's view mode (photo, mask or composite with its colour
// conversion, shadow and highlights), then the border search and a repaint.
#include "src/pipeline/mask_pipeline.h"

#include <algorithm>
#include <cmath>

#include <lcms2.h>

#include "src/pipeline/composition_impl.h"
#include "src/pipeline/pipeline_kernels.h"
#include "src/pipeline/trace_impl.h"
#include "toolkit/core/timer.h"
#include "toolkit/filters/filter_radius.h"
#include "toolkit/image/colour_identity.h"
#include "toolkit/image/image_threaded_process.h"
#include "toolkit/image/pixel_rows.h"

namespace vel
{
namespace
{
// The length a colour lookup table must have to be used; set_colour_steps treats a table of
// another length as absent.
constexpr std::size_t table_entries = std::size_t(1) << 24;

// An absent plane and an empty one both become null, so the kernel inputs have a single way to say
// that there is no such plane.
const uint8_t* plane_bytes(const plane* values)
{
    return values && !values->empty() ? values->scan_line(0) : nullptr;
}

// trunc(value), saturated to the int range.
int truncated(double value)
{
    // Written as a negated comparison so that NaN, which fails every ordering test, lands here
    // too: it becomes 0, and the rest the smallest int.
    if (!(value > -2147483648.0))
        return value != value ? 0 : -2147483647 - 1;
    // Converting a double outside the int range is undefined behaviour in C++, so both ends are
    // handled before the cast.
    if (value >= 2147483647.0)
        return 2147483647;
    return static_cast<int>(value);
}

// Top and bottom go in without truncation, while left and right are cut to whole columns. The
// right edge is added up before it is cut: x 10.7 with width 20.6 gives left 10 and right 31, not
// 30.
kernels::crop_test crop_test_of(const QRectF& crop)
{
    kernels::crop_test test;
    test.top = crop.y();
    test.bottom = crop.y() + crop.height();
    test.left = truncated(crop.x());
    test.right = truncated(crop.x() + crop.width());
    return test;
}

// Whether the transform reads and writes the 4-byte pixels of the result.
bool converts_four_byte_pixels(cmsHTRANSFORM transform)
{
    // One byte per channel, interleaved, and four channels counting the extra ones: 3 colours plus
    // alpha pass, 16-bit or planar layouts do not.
    const auto four_bytes = [](cmsUInt32Number format) {
        return T_BYTES(format) == 1 && T_PLANAR(format) == 0 && T_CHANNELS(format) + T_EXTRA(format) == 4;
    };
    return four_bytes(cmsGetTransformInputFormat(transform)) && four_bytes(cmsGetTransformOutputFormat(transform));
}

// The result's pixels inside region through the photo's colour transform,
// band by band (a Little CMS transform may run on several threads at once).
void convert_colours(view_image& result, const zev::pixel_rows& view,
                     const zev::colour_transforms::shared_transform& shared, QRect region)
{
    const cmsHTRANSFORM transform = shared.get();
    if (transform == nullptr || region.isEmpty())
        return;
    // This test has to come before the row loop: cmsDoTransform takes its pixel size from the
    // transform's formats, so another layout would step through the rows at the wrong stride.
    if (!converts_four_byte_pixels(transform))
    {
        // Refused there with a clear error.
        result.apply_icc_profile(transform, region);
        return;
    }
    // A photo taken as sRGB on an sRGB screen: every colour would stay as it is.
    if (zev::colour_transforms::keeps_every_colour(shared))
        return;
    zev::image_threaded_process<zev::image_crossbreed>(region, [&](QRect band) {
        for (int y = band.top(); y <= band.bottom(); ++y)
        {
            // Input and output are the same pixels, which works because both formats take 4 bytes.
            // Starting at band.left() and converting band.width() pixels leaves everything outside
            // the region as it was.
            zev::pixel_argb* first = view.argb_row(y) + band.left();
            cmsDoTransform(transform, first, first, static_cast<cmsUInt32Number>(band.width()));
        }
    });
}
}  // namespace

// Shared by shows_photo_as_it_is and run_views, so the test for an unchanged photo and the kernels
// that draw it see the same colour settings. The inputs receive pointers into this object's tables
// and must not be used after those tables change or go away.
void mask_pipeline::set_colour_steps(kernels::kernel_inputs& inputs) const
{
    inputs.icc_lut = icc_profile_lut.size() == table_entries ? icc_profile_lut.data() : nullptr;
    inputs.lut = lut_full.size() == table_entries ? lut_full.data() : nullptr;
    inputs.curves = &tint_curves;
    inputs.lut_position = controls.lut_position;
    // A loaded table still counts as inactive when its length is wrong or when the slider position
    // comes out as strength 0.
    inputs.lut_active = controls.lut_loaded && inputs.lut && kernels::lut_strength_1024(controls.lut_position) != 0;
    inputs.tint_on = controls.tint_value > 0 && vel::is_image_background(controls.background_type);
}

// True when drawing the photo view would only reproduce the photo. It needs the pipeline's own
// result, no samples, and parameters that point at the very pixels of image_input_rotated; only
// then are the colour steps asked whether they change anything.
bool mask_pipeline::shows_photo_as_it_is(const update_images_parameters& params) const
{
    if (params.view_mode != vel::view_mode::photo || params.image_result != &image_result ||
        params.samples != nullptr || image_input_rotated.empty() ||
        params.image_input_rotated.data != reinterpret_cast<const zev::pixel_argb*>(image_input_rotated.impl.bits()))
        return false;
    kernels::kernel_inputs inputs;
    set_colour_steps(inputs);
    return kernels::photo_view_is_photo(inputs);
}

// Refreshes the background, gathers the kernel inputs, draws the image of the view mode and then
// tells the window what changed. A target other than image_result gets neither the background
// refresh nor the change notice.
void mask_pipeline::run_views(update_images_parameters& params, bool fast_mode, const kernels::kernel_set& kernels,
                              zev::timer& timer)
{
    const bool own_result = params.image_result == &image_result;
    if (own_result)
        update_background(timer);
    document.place_mask_shift(0, 0);

    // A reference to the caller's image, so clear() below empties that image itself.
    view_image& result = *params.image_result;
    // What the views need to convert again: the pixels written below.
    const qint64 key_before = result.impl.cacheKey();
    QRect written;
    const int width = params.image_input_rotated.width;
    const int height = params.image_input_rotated.height;
    const int64_t result_bytes = static_cast<int64_t>(result.width()) * result.height() * result.bytes_per_pixel();

    kernels::kernel_inputs inputs;
    inputs.photo = params.image_input_rotated;
    inputs.mask_optimized = plane_bytes(params.image_mask_optimized);
    inputs.brush = plane_bytes(params.image_mask_brush);
    inputs.polygons = plane_bytes(params.image_mask_polygons);
    inputs.stain = plane_bytes(params.image_mask_stain);
    // plane_bytes accepts a null plane, but this line does not: the optimized mask must be given
    // in every view mode, even if it is empty.
    inputs.plane_width = params.image_mask_optimized->width();
    inputs.crop = crop_test_of(params.crop);
    set_colour_steps(inputs);
    inputs.highlight_partial = params.overlay && controls.highlight_partial;
    inputs.highlight_edits = params.overlay && controls.highlight_edits;
    inputs.highlight_stains = params.overlay && controls.highlight_stains;

    // The photo view over the photo's own pixels (prepare_images) writes
    // nothing; any other is detached here, on the calling thread, before any
    // band writes.
    const bool photo_itself = params.view_mode == vel::view_mode::photo && own_result &&
                              result.impl.reads_pixels_of(image_input_rotated.impl) &&
                              shows_photo_as_it_is(params);
    const zev::pixel_rows view = photo_itself ? zev::readable_rows(result) : zev::writable_rows(result);
    // The planes all have the result's size (prepare_images); the region lies in the photo.
    const QRect region = params.region.intersected(result.rect());
    const auto run = [&](kernels::kernel kernel, QRect area) { run_kernel(kernel, inputs, view, area); };
    // After this, view still refers to the rows of the replaced image, so each case leaves the
    // switch right after calling it.
    const auto clear = [&] {
        result = view_image();
        image_result_external = view_image();
    };

    switch (params.view_mode)
    {
    case vel::view_mode::photo:
        // The product is made in 64 bits because width times height can exceed the int range for a
        // large photo.
        if (static_cast<int64_t>(width) * height == 0)
        {
            clear();
            break;
        }
        {
            zev::timer input_timer("update input view", true, static_cast<uint64_t>(3 * result_bytes));
            if (!photo_itself)
                run(kernels.photo_view, region);
            written = region;
            window.update_external_image(image_result, image_result_external);
        }
        break;
    case vel::view_mode::mask:
        if (params.image_mask_rotated->empty())
        {
            clear();
            break;
        }
        run(kernels.mask_view, region);
        written = region;
        window.update_external_image(image_result, image_result_external);
        break;
    case vel::view_mode::composite:
    case vel::view_mode::output:
        if (static_cast<int64_t>(width) * height == 0 || params.image_mask_rotated->empty())
        {
            clear();
            break;
        }
        // The composition pairs photo and mask pixel by pixel, so their sizes must agree. This
        // return also passes over the border search, the change notice and the repaint, which the
        // break paths reach.
        if (params.image_mask_rotated->width() != width || params.image_mask_rotated->height() != height)
        {
            clear();
            return;
        }
        // Samples take the place of the normal composition: compose is not called, and written
        // stays empty.
        if (params.samples)
        {
            compose_samples(params, inputs, kernels);
            break;
        }
        {
            const bool ai_shadow_given = params.image_ai_shadow != nullptr;
            // Outlives the composition, which reads it through inputs.shadow.
            plane scaled;
            // The pointer may still come back null; compose is told separately that a shadow was
            // given, and then draws none rather than the artificial one.
            if (ai_shadow_given)
                inputs.shadow = ai_shadow_values(*params.image_ai_shadow, result.size(), scaled);
            written = compose(result, view, region, inputs, ai_shadow_given, kernels, own_result);
        }
        if (own_result)
            window.update_external_image(image_result, image_result_external);
        break;
    // view_mode::background has no case of its own and ends here, with an empty result.
    default:
        clear();
        break;
    }

    timer.checkpoint("image calculation");
    border_shrink(fast_mode, false);
    timer.checkpoint("border shrink");
    // A cleared result has no pixels to report, but the repaint below still follows so that the
    // views show the change.
    if (own_result && !result.empty())
        window.result_pixels_changed(key_before, written);
    window.repaint_views();
}

// Draws in a fixed order: composite, colour conversion, shadow, highlights. The conversion works
// in place on the composited pixels, so shadow and highlights, added later, do not pass through
// it. Returns the rectangle whose pixels may have changed.
QRect mask_pipeline::compose(view_image& result, const zev::pixel_rows& view, QRect region,
                             kernels::kernel_inputs& inputs, bool ai_shadow_given, const kernels::kernel_set& kernels,
                             bool own_result)
{
    // Holds inputs by reference, so the shadow strength set further down reaches the later kernel
    // runs.
    const auto run = [&](kernels::kernel kernel, QRect area) { run_kernel(kernel, inputs, view, area); };
    run(kernels.composite, region);
    QRect written = region;
    // Only the pipeline's own result is converted; another target keeps the composited colours as
    // they are.
    if (own_result)
        convert_colours(result, view, image_input_rotated.impl.icc_profile_transform_shared(), region);
    VEL_TRACE("ai_shadow_given", ai_shadow_given);
    if (ai_shadow_given)
    {
        zev::timer shadow_timer("ai shadow", true);
        if (inputs.shadow)
        {
            inputs.shadow_strength = static_cast<float>(controls.shadow_strength) / 100.0f;
            run(kernels.ai_shadow, region);
        }
        shadow_timer.checkpoint("composition", static_cast<int32_t>(int64_t(result.width()) * result.height() * 4));
    }
    else if (controls.artificial_shadow)
    {
        // The controls hold whole numbers with different scales: strength 40 becomes 0.4, blur 150
        // becomes 0.015 and offset 20 becomes 0.02.
        const float strength = static_cast<float>(controls.shadow_strength) / 100.0f;
        const float blur = static_cast<float>(controls.shadow_blur) / 10000.0f;
        const float offset = static_cast<float>(controls.shadow_vertical_offset) / 1000.0f;
        if (strength > 0)
        {
            result.shadow_artificial(strength, blur, 0.666f * blur, offset, 3.5f * offset);
            // shadow_artificial is given no region, so the whole image has to count as written,
            // not just the updated part.
            written = result.rect();
        }
    }
    if (inputs.highlight_partial || inputs.highlight_edits || inputs.highlight_stains)
        run(kernels.highlight, region);
    return written;
}

void mask_pipeline::update_background(zev::timer& timer)
{
    // Leaves background_dirty as it is, so a background loaded later is still prepared.
    if (image_background_loaded.empty())
        return;
    const int blur = controls.background_blur;
    // Compares the control's value before it is limited, the same value that is stored below; the
    // two must stay alike or the background would be rebuilt at each update.
    if (blur != last_background_blur || background_dirty)
    {
        // Each rebuild starts from the loaded image, not from the last blurred one; otherwise
        // going from blur 20 to 5 would blur further instead of less.
        image_background = image_background_loaded;
        image_background.apply_icc_profile(image_background_loaded.impl.icc_profile_transform());
        const int radius = std::min(blur, zev::max_filter_radius);
        // Repeated box blurs come close to a Gaussian blur, without the hard, square look of a
        // single pass.
        for (int pass = 0; pass < 5; ++pass)
            image_background.blur_box(radius, true, true);
        image_background_display = view_image(image_background);
        window.update_external_image(image_background_display, image_background_external);
    }
    background_dirty = false;
    last_background_blur = blur;
    timer.checkpoint("update background");
}
}  // namespace vel
