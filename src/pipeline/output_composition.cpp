#include "src/pipeline/output_composition.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "src/pipeline/output_kernels.h"
#include "src/pipeline/pipeline_controls.h"
#include "toolkit/core/path_stem.h"
#include "toolkit/core/timer.h"
#include "toolkit/filters/filter_radius.h"
#include "toolkit/image/blend.h"
#include "toolkit/image/image_threaded_process.h"
#include "toolkit/image/pixel_rows.h"

namespace vel
{
namespace
{
constexpr zev::pixel_argb transparent_black(0x00000000u);
constexpr zev::pixel_argb transparent_white(0x00FFFFFFu);
constexpr zev::pixel_argb opaque_black(0xFF000000u);

template <typename T>
constexpr bool is_photo = std::is_same_v<T, photo_image>;

// The background treatments a copy can take on the way (of_kind).
constexpr int white_fill_treatment = 0;
constexpr int flatten_treatment = 1;

// A 32-bit image of width x height, every pixel colour except those of
// hole, which the caller writes; empty when it cannot be allocated.
template <typename T>
T canvas(int width, int height, zev::pixel_argb colour, QRect hole = QRect())
{
    if (width < 1 || height < 1)
        return T();
    T image = [&] {
        if constexpr (is_photo<T>)
            return T(width, height, 4);
        else
            return T(width, height);
    }();
    if (image.empty())
        return image;
    const zev::pixel_rows view = zev::writable_rows(image);
    hole = hole.intersected(image.rect());
    zev::image_threaded_process<typename T::impl_type>(image.rect(), [&](QRect band) {
        for (int y = band.top(); y <= band.bottom(); ++y)
        {
            zev::pixel_argb* row = view.argb_row(y);
            if (hole.isEmpty() || y < hole.top() || y > hole.bottom())
            {
                std::fill_n(row, view.width, colour);
                continue;
            }
            std::fill(row, row + hole.left(), colour);
            std::fill(row + hole.right() + 1, row + view.width, colour);
        }
    });
    return image;
}

// A copy of the composite for the output, with the background type's
// treatment already applied when asked: one pass that reads the composite
// and writes a recycled block (its pages are warm), rather than a copy made
// and then changed in place.
template <typename T>
T of_kind(const view_image& image, int treatment = -1, zev::pixel_argb colour = zev::pixel_argb(0u))
{
    if constexpr (is_photo<T>)
    {
        return image.empty() ? T() : image.to_freeimage();
    }
    else
    {
        if (image.empty())
            return T();
        T copy(image.width(), image.height());
        if (copy.empty())
            return copy;
        const zev::pixel_rows source = zev::readable_rows(image);
        const zev::pixel_rows target = zev::writable_rows(copy);
        zev::image_threaded_process<zev::image_crossbreed>(image.rect(), [&](QRect band) {
            if (treatment == white_fill_treatment)
                output_kernels::white_fill_copy(source, target, band);
            else if (treatment == flatten_treatment)
                output_kernels::flatten_copy(source, target, colour, band);
            else
                output_kernels::border_copy(source, target, 0, band);
        });
        return copy;
    }
}

zev::pixel_argb background_colour(background_kind kind)
{
    return zev::pixel_argb(background_row(kind).fill);
}

template <typename T>
void fill_transparent_white(T& image)
{
    if (image.empty())
        return;
    const zev::pixel_rows view = zev::writable_rows(image);
    zev::image_threaded_process<typename T::impl_type>(
        image.rect(), [&](QRect band) { output_kernels::white_fill(view, band); });
}

template <typename T>
void flatten_over(T& image, zev::pixel_argb colour)
{
    if (image.empty())
        return;
    zev::image_threaded_process<typename T::impl_type>(
        image, [colour](auto&, auto begin, auto end, std::size_t) {
            output_kernels::flatten(begin.current, end.current, colour);
        });
}

template <typename T>
void give_profile(T& out, const output_context& context)
{
    if constexpr (is_photo<T>)
        if (context.profile_source && !out.empty())
            out.impl.set_icc_profile(context.profile_source->impl);
}

// The image scaled bilinear to width x height; unchanged (not copied) when it
// has that size already.
template <typename T>
void scale_to(T& image, int width, int height)
{
    if (image.empty() || (image.width() == width && image.height() == height))
        return;
    image = image.scaled_bilinear(width, height);
}

// Nearest whole number, halves away from zero.
int rounded(double value)
{
    return static_cast<int>(std::lround(value));
}

// The region of the composite at (x, y), sizes below 1 the composite's.
template <typename T>
T composite_region(const view_image& composite, int x, int y, int width, int height, zev::pixel_argb outside)
{
    if (composite.empty())
        return T();
    if (width < 1)
        width = composite.width();
    if (height < 1)
        height = composite.height();
    // The whole composite: shared, not copied.
    if (x == 0 && y == 0 && width == composite.width() && height == composite.height())
        return of_kind<T>(composite);
    return of_kind<T>(composite.copy(x, y, width, height, outside));
}

enum class specific_size_result
{
    no_room,   // nothing fits after the padding: out is the cropped subject
    composed,  // out is the subject at its size; treatment and border follow
    finished,  // out is the "Fill" canvas with its border and treatment
};

// The fill colour of the border around the output.
zev::pixel_argb border_colour(background_kind kind, bool fill_transparent_with_white)
{
    if (keeps_transparency(kind) && fill_transparent_with_white)
        return transparent_white;
    return zev::pixel_argb(background_row(kind).border_fill);
}

// The subject rectangle made a specific size and scaled. With "Fill" it is
// placed in the middle of its canvas, which is made at once with the border
// around it (outer_border, in the border's colour): the canvas pixels then
// need no treatment, and the subject takes it on the way in.
template <typename T>
specific_size_result compose_specific_size(const output_context& context, T& out, QRect subject, int border,
                                           int outer_border, const view_image& composite)
{
    const output_controls& controls = context.controls;
    if (controls.use_shrink_rect)
        subject.translate(-context.mask_shift_x, -context.mask_shift_y);
    const int subject_width = subject.right() - subject.left() + 1;
    const int subject_height = subject.bottom() - subject.top() + 1;
    const auto cropped = [&] {
        return composite_region<T>(composite, subject.left(), subject.top(), subject_width, subject_height,
                                   opaque_black);
    };
    if (!specific_size_given(controls) || composite.empty())
    {
        out = cropped();
        return specific_size_result::composed;
    }
    // The region's size: a side below 1 takes the composite's.
    const int region_width = subject_width >= 1 ? subject_width : composite.width();
    const int region_height = subject_height >= 1 ? subject_height : composite.height();

    const double target_width = controls.output_width.whole().value_or(0) - 2.0 * border;
    const double target_height = controls.output_height.whole().value_or(0) - 2.0 * border;
    // A null subject box has no ratio: the cut-out's size gives it.
    const double ratio = subject_width >= 1 && subject_height >= 1
                             ? double(subject_width) / subject_height
                             : double(region_width) / region_height;
    int width = 0;
    int height = 0;
    if (target_height > 0 && ratio > target_width / target_height)
    {
        width = static_cast<int>(target_width);
        height = static_cast<int>(target_width / ratio);
    }
    else
    {
        width = static_cast<int>(ratio * target_height);
        height = static_cast<int>(target_height);
    }
    if (width < 1 || height < 1)
    {
        out = cropped();
        return specific_size_result::no_room;
    }

    const int canvas_width = static_cast<int>(target_width);
    const int canvas_height = static_cast<int>(target_height);
    const bool fill = controls.fill_scaling && canvas_width >= 1 && canvas_height >= 1;
    const QRect region(subject.left(), subject.top(), region_width, region_height);
    T scaled;
    zev::pixel_rows source;
    if (fill && width == region_width && height == region_height && composite.rect().contains(region))
    {
        // Placed as it stands: read straight from the composite.
        source = zev::readable_rows(composite);
        source.data += region.top() * source.pitch + int64_t(region.left()) * 4;
        source.width = region_width;
        source.height = region_height;
    }
    else
    {
        scaled = cropped();
        scale_to(scaled, width, height);
        if (!fill || scaled.empty())
        {
            out = std::move(scaled);
            return specific_size_result::composed;
        }
        source = zev::readable_rows(scaled);
    }

    const background_kind kind = context.background_type;
    const bool wider = double(source.width) / source.height > double(canvas_width) / canvas_height;
    const int dx = (wider ? 0 : canvas_width / 2 - source.width / 2) + outer_border;
    const int dy = (wider ? canvas_height / 2 - source.height / 2 : 0) + outer_border;
    const QRect inner(outer_border, outer_border, canvas_width, canvas_height);
    const QRect covered = QRect(dx, dy, source.width, source.height).intersected(inner);
    // Made straight into out: a Qt-backed image moved from a named one would
    // share its pixels with it, and writing them would copy them first.
    out = canvas<T>(canvas_width + 2 * outer_border, canvas_height + 2 * outer_border,
                    border_colour(kind, controls.fill_transparent_with_white), covered);
    if (out.empty())
        return specific_size_result::finished;
    const QRect placed = covered.translated(-dx, -dy);
    const zev::pixel_rows target = zev::writable_rows(out);
    const bool transparent = keeps_transparency(kind);
    const bool white = transparent && controls.fill_transparent_with_white;
    const zev::pixel_argb flatten_colour = background_colour(kind);
    zev::image_threaded_process<typename T::impl_type>(placed, [&](QRect band) {
        for (int y = band.top(); y <= band.bottom(); ++y)
        {
            output_kernels::canvas_copy(source, target, dx, dy, QRect(band.left(), y, band.width(), 1));
            const QRect row(band.left() + dx, y + dy, band.width(), 1);
            if (white)
                output_kernels::white_fill(target, row);
            else if (!transparent)
            {
                zev::pixel_argb* first = target.argb_row(row.top()) + row.left();
                output_kernels::flatten(first, first + row.width(), flatten_colour);
            }
        }
    });
    return specific_size_result::finished;
}

// The loaded background as the output's bottom layer: 32 bits, in the
// photo's colours, blurred as the view shows it.
photo_image output_background(const output_context& context)
{
    photo_image background = *context.background_loaded;
    if (background.bytes_per_pixel() != 4)
        background.impl.convert_to_32_bits();
    if (background.empty())
        return background;
    cmsHPROFILE own = background.impl.icc_profile();
    cmsHPROFILE photo = context.profile_source ? context.profile_source->impl.icc_profile() : nullptr;
    if (own && photo)
    {
        background.impl.create_transform(own, photo, 0);
        if (background.impl.icc_profile_transform())
            background.apply_icc_profile(background.impl.icc_profile_transform());
    }
    const int radius = std::clamp(context.background_blur, 0, zev::max_filter_radius);
    for (int pass = 0; pass < 5; ++pass)
        background.blur_box(radius, true, true);
    return background;
}

// The composite as it lies over the background: background_size pixels,
// scaled by the background's width over the photo's and by the photo
// layer's scale, moved by its shift.
photo_image placed_foreground(const output_context& context, const view_image& composite, QSize size)
{
    const float k = context.input_width > 0 ? float(size.width()) / float(context.input_width) : 1.0f;
    const float s = context.controls.photo_scale;
    const QPoint shift = context.controls.photo_shift;
    if (s <= 1.0f)
    {
        const int width = std::max(1, rounded(double(composite.width()) * s * k));
        const int height = std::max(1, rounded(double(composite.height()) * s * k));
        const photo_image scaled = composite.scaled(width, height).to_freeimage();
        return scaled.copy(-shift.x(), -shift.y(), size.width(), size.height(), transparent_black);
    }
    const float t = k * s;
    const int x = static_cast<int>(-shift.x() / t);
    const int y = static_cast<int>(-shift.y() / t);
    const int width = static_cast<int>(size.width() / t);
    const int height = static_cast<int>(size.height() / t);
    photo_image region = composite_region<photo_image>(composite, x, y, width, height, transparent_black);
    scale_to(region, size.width(), size.height());
    return region;
}
}  // namespace

QString background_base_name(const QString& path)
{
    return zev::file_stem(path);
}

QString background_name_part(const output_controls& controls, background_kind kind)
{
    if (!controls.append_background_name)
        return QString();
    if (is_image_background(kind))
        return QLatin1Char('_') + background_base_name(controls.background_path);
    return QLatin1String(background_row(kind).name_part);
}

template <typename T>
T center_image(const T& image, int dx, int dy, background_kind kind)
{
    zev::timer timer("center_image");
    if ((dx == 0 && dy == 0) || image.empty())
        return image;
    T result = canvas<T>(image.width(), image.height(), background_colour(kind));
    if (result.empty())
        return result;
    const zev::pixel_rows source = zev::readable_rows(image);
    const zev::pixel_rows target = zev::writable_rows(result);
    zev::image_threaded_process<typename T::impl_type>(
        image.rect(), [&](QRect band) { output_kernels::centre_shift(source, target, dx, dy, band); });
    return result;
}

template <typename T>
T add_border(const T& image, int border, background_kind kind, bool fill_transparent_with_white)
{
    if (border <= 0 || image.empty())
        return image;
    const zev::pixel_argb fill = border_colour(kind, fill_transparent_with_white);
    // A copied subject covers its part of the canvas; a blended one reads it.
    const bool copy = keeps_transparency(kind);
    const QRect covered = copy ? image.rect().translated(border, border) : QRect();
    T result = canvas<T>(image.width() + 2 * border, image.height() + 2 * border, fill, covered);
    if (result.empty())
        return result;
    const zev::pixel_rows source = zev::readable_rows(image);
    const zev::pixel_rows target = zev::writable_rows(result);
    zev::image_threaded_process<typename T::impl_type>(image.rect(), [&](QRect band) {
        if (copy)
            output_kernels::border_copy(source, target, border, band);
        else
            output_kernels::border_blend(source, target, border, band);
    });
    return result;
}

template <typename T>
void save_without_background(const output_context& context, T& out, QString& name, const view_image& composite)
{
    const output_controls& controls = context.controls;
    QRect subject = controls.use_shrink_rect ? context.crop_rect.toRect() : context.rect_border;
    const int border = output_parameters(controls, subject);
    const background_kind kind = context.background_type;
    const bool transparent = keeps_transparency(kind);
    // The copy of the composite took the background treatment on the way;
    // the "Fill" canvas has its border and treatment already.
    bool treated = false;
    bool finished = false;

    switch (controls.size_mode)
    {
    case output_size_mode::specific:
        switch (compose_specific_size(context, out, subject, border, output_parameters(controls, context.rect_border),
                                      composite))
        {
        case specific_size_result::no_room:
            // Nothing fits beside the padding: the cropped subject as it
            // stands, without background treatment, suffix, border or profile.
            return;
        case specific_size_result::finished:
            finished = true;
            break;
        default:
            break;
        }
        break;
    case output_size_mode::keep_subject:
        out = composite_region<T>(composite, subject.left(), subject.top(), subject.right() - subject.left() + 1,
                                  subject.bottom() - subject.top() + 1, opaque_black);
        break;
    case output_size_mode::center_subject:
    {
        const int dx = composite.width() / 2 - (subject.left() + subject.right()) / 2;
        const int dy = composite.height() / 2 - (subject.top() + subject.bottom()) / 2;
        // Already centred: the copy stands. The preview is moved straight
        // from the composite.
        if constexpr (is_photo<T>)
        {
            out = of_kind<T>(composite);
            if (dx != 0 || dy != 0)
                out = center_image(out, dx, dy, kind);
        }
        else
        {
            out = dx != 0 || dy != 0 ? center_image(composite, dx, dy, kind) : of_kind<T>(composite);
        }
        break;
    }
    default:
        if (transparent && controls.fill_transparent_with_white)
        {
            out = of_kind<T>(composite, white_fill_treatment);
            treated = !is_photo<T>;
        }
        else if (!transparent)
        {
            out = of_kind<T>(composite, flatten_treatment, background_colour(kind));
            treated = !is_photo<T>;
        }
        else
        {
            out = of_kind<T>(composite);
        }
        break;
    }

    treated = treated || finished;
    name += background_name_part(controls, kind);
    if (transparent && controls.fill_transparent_with_white && !treated)
        fill_transparent_white(out);
    else if (!transparent && !treated)
        flatten_over(out, background_colour(kind));

    if (!finished &&
        (controls.size_mode == output_size_mode::specific || controls.size_mode == output_size_mode::keep_subject))
    {
        const int border = output_parameters(controls, context.rect_border);
        if (border > 0)
            out = add_border(out, border, kind, controls.fill_transparent_with_white);
    }
    give_profile(out, context);
}

template <typename T>
void save_with_background(const output_context& context, T& out, QString& name, const view_image& composite)
{
    const output_controls& controls = context.controls;
    name += background_name_part(controls, background_kind::image);

    if (!context.background_loaded || context.background_loaded->empty())
    {
        // No background to lay the subject on: it stands on transparency.
        out = of_kind<T>(composite);
    }
    else
    {
        photo_image background = output_background(context);
        const QSize size = context.background_size.isEmpty() ? background.size() : context.background_size;
        photo_image foreground = placed_foreground(context, composite, size);
        out = T();
        zev::image_blend_alpha<zev::image_freeimage, zev::image_freeimage, typename T::impl_type,
                               zev::policy_alpha_mul>(background, foreground, out);
    }

    if (controls.fill_transparent_with_white)
        fill_transparent_white(out);

    if (controls.size_mode == output_size_mode::specific && specific_size_given(controls) && !out.empty())
    {
        // Both fields hold whole numbers above 0 here.
        const double target_width = *controls.output_width.whole();
        const double target_height = *controls.output_height.whole();
        const double ratio = double(out.width()) / out.height();
        int width = 0;
        int height = 0;
        if (ratio <= target_width / target_height)
        {
            width = static_cast<int>(ratio * target_height);
            height = static_cast<int>(target_height);
        }
        else
        {
            width = static_cast<int>(target_width);
            height = static_cast<int>(target_width / ratio);
        }
        // A fit that truncates to nothing keeps the size.
        if (width >= 1 && height >= 1)
            scale_to(out, width, height);
    }
    give_profile(out, context);
}

template view_image center_image(const view_image&, int, int, background_kind);
template photo_image center_image(const photo_image&, int, int, background_kind);
template view_image add_border(const view_image&, int, background_kind, bool);
template photo_image add_border(const photo_image&, int, background_kind, bool);
template void save_without_background(const output_context&, view_image&, QString&, const view_image&);
template void save_without_background(const output_context&, photo_image&, QString&, const view_image&);
template void save_with_background(const output_context&, view_image&, QString&, const view_image&);
template void save_with_background(const output_context&, photo_image&, QString&, const view_image&);
}  // namespace vel
