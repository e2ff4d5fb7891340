// The result steps: the service's masks read from memory, the bounding boxes
// placed in the photo, and the alpha and shadow masks brought to the photo's size.
#include "ml/task_worker.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <optional>

#include "ml/byte_array_io.h"
#include "ml/task_freeimage.h"
#include "ml/task_parameters.h"
#include "toolkit/core/png_chunks.h"

namespace
{
// Masks are network-sized; a header claiming more pixels than the network
// gives, or than this when the network names no size, is refused before
// FreeImage allocates them.
constexpr qint64 max_mask_pixels = qint64(1) << 26;

// A fraction between 0 and 1, not a percentage: 0.95 stands for 95 per cent of the counted pixels.
const float default_cutoff_percent = 0.95f;
// process_shadow falls back on this value and the margin below, so the pair must always leave a
// usable table. It does: the dark base is at most 16 + 4 = 20, below 255, and the bright limit is
// at least 240 - 4 = 236, above 0.
const int default_target_diff = 16;
const int default_safety_margin = 4;

BYTE rounded_level(float value)
{
    return BYTE(std::floor(value + 0.5f));
}

// The last bin from which the running count of the histogram, walked from
// first towards last (both inclusive), reaches cutoff of the walked bins'
// total; `beyond` when no bin does.
int cutoff_bin(const DWORD* histogram, int first, int last, float cutoff, int beyond)
{
    // Counts 90, 10, 6, 4 in bins 0 to 3 with a cutoff of 0.95 give a total of 110 and a threshold
    // of 104. The running count goes 90, 100, 106, so bin 2 is returned. If the walked bins are
    // all empty the threshold is 0 and the first bin is returned.
    const int direction = last >= first ? 1 : -1;
    uint64_t sum = 0;
    for (int bin = first;; bin += direction)
    {
        sum += histogram[bin];
        // The end test sits inside the loop because last is included and the walk may go either
        // way.
        if (bin == last)
            break;
    }
    const auto threshold = uint64_t(float(sum) * cutoff);
    uint64_t running = 0;
    for (int bin = first;; bin += direction)
    {
        running += histogram[bin];
        if (running >= threshold)
            return bin;
        if (bin == last)
            return beyond;
    }
}

// A lookup table for FreeImage_AdjustCurve. It may be applied only when valid is true: an invalid
// one is all zeros and would wipe out the whole mask.
struct shadow_levels
{
    bool valid = false;
    BYTE table[256] = {};
};

// The table that stretches a dark-background shadow mask: values up to the
// noise floor (the cutoff bin below target_diff, plus the margin) become 0.
shadow_levels dark_background_table(const DWORD* histogram, float cutoff, int target_diff, int margin)
{
    shadow_levels levels;
    // A target_diff of 0 skips the histogram, and the margin alone is the noise floor.
    int k = 0;
    if (target_diff > 0)
        k = std::min(cutoff_bin(histogram, 0, target_diff - 1, cutoff, target_diff), target_diff);
    const int base = margin + k;
    // At 255 or more the divisor below would be zero or negative, so the table stays invalid. With
    // a base of 20, level 20 gives 0, level 100 gives 80 / 235 * 255 = 86.8, stored as 87, and 255
    // stays 255.
    if (base >= 255)
        return levels;
    for (int i = 0; i < 256; ++i)
        levels.table[i] = rounded_level(float(std::max(0, i - base)) / float(255 - base) * 255.0f);
    levels.valid = true;
    return levels;
}

// The same for a bright background, before the mask is inverted: values from
// the cutoff bin above 255 - target_diff (less the margin) upwards become 255.
shadow_levels bright_background_table(const DWORD* histogram, float cutoff, int target_diff, int margin)
{
    shadow_levels levels;
    // A target_diff of 16 makes the walk run from 255 down to 240. With 0 the start would be 256,
    // past the histogram, so the walk is skipped.
    const int start = 256 - target_diff;
    int l = 255;
    if (start <= 255)
        l = cutoff_bin(histogram, 255, start, cutoff, start - 1);
    const int m = std::max(start, l) - margin;
    // The ratio below divides by m, so it must be positive. With a cutoff bin of 250 and a margin
    // of 4, m is 246: level 123 gives 127.5, stored as 128, and levels from 246 upwards give 255.
    if (m <= 0)
        return levels;
    for (int i = 0; i < 256; ++i)
    {
        const float ratio = float(i) / float(m);
        levels.table[i] = ratio > 1.0f ? 255 : rounded_level(ratio * 255.0f);
    }
    levels.valid = true;
    return levels;
}
}  // namespace

// Turns a service's PNG into an 8-bit grey bitmap that the caller owns. On null the task has
// already been failed here, so a caller has nothing left to do but return. The checks on the size
// run before the decoding, those on depth and palette after it.
FIBITMAP* TaskWorker::load_mask_from_memory(const QByteArray& bytes, const ml_service_output_def& def)
{
    const auto refuse = [this](const QString& reason) {
        fail(QStringLiteral("Failed to load mask for '%1' from memory: '%2'.").arg(info->image_file_path, reason));
        return nullptr;
    };
    // The services send PNG; nothing else reaches a decoder, and of the PNG
    // only the chunks its pixels need: text, however much of it, is dropped
    // unread, so a mask costs what its pixels cost.
    QString not_png;
    std::optional<zev::png_pixel_stream> pixels = zev::png_pixels_only(bytes, not_png);
    if (!pixels)
        return refuse(bytes.startsWith(QByteArray("\x89PNG\r\n\x1a\n", 8))
                          ? QStringLiteral("the PNG is broken: ") + not_png
                          : QStringLiteral("the data is not a PNG image"));
    const qint64 width = pixels->width;
    const qint64 height = pixels->height;
    // A mask smaller than the network's output is accepted, as later steps rescale it anyway. If
    // either dimension of the output is not given, only the pixel limit below applies.
    if (def.width > 0 && def.height > 0 && (width > def.width || height > def.height))
        return refuse(QStringLiteral("the mask of %1 x %2 pixels is larger than the network's output of %3 x %4")
                          .arg(width)
                          .arg(height)
                          .arg(def.width)
                          .arg(def.height));
    // Both factors are 64-bit, so the product is not cut to 32 bits. The limit is 2^26 pixels:
    // 8192 x 8192 just passes.
    if (width * height > max_mask_pixels)
        return refuse(QStringLiteral("the mask claims %1 x %2 pixels").arg(width).arg(height));

    QByteArray data = std::move(pixels->bytes);
    // The stream reads data through a pointer, so data has to live until the load has returned.
    byte_array_io stream(&data);
    FreeImageIO io;
    byte_array_io::init(io, false);
    stream.position = 0;
    clear_freeimage_last_error();
    bitmap_ptr mask(FreeImage_LoadFromHandle(FIF_PNG, &io, &stream, 0));
    if (!mask)
        return refuse(freeimage_last_error());
    const unsigned depth = FreeImage_GetBPP(mask.get());
    if (depth != 8)
    {
        fail(QStringLiteral("Expected a single-channel 8 bit/pixel mask for %1. Got %2 bit/pixel instead.")
                 .arg(info->image_file_path)
                 .arg(depth));
        return nullptr;
    }
    // A mask with a colour palette holds indices, not levels.
    if (FreeImage_GetColorType(mask.get()) != FIC_MINISBLACK)
    {
        mask.reset(FreeImage_ConvertToGreyscale(mask.get()));
        if (!mask)
            return refuse(QStringLiteral("the palette mask cannot be made grey"));
    }
    return mask.release();
}

// Keeps the boxes in network pixels and also places them in the photo, where prepare_hd,
// prepare_shadow_gen, process_alpha_mask and process_shadow use them. In HD mode the bytes are not
// read, because the mask to use comes with receive_hd_result.
void TaskWorker::receive_sd_result(const QByteArray& bytes, const ml_service_output_def& def, QRect precise,
                                   QRect expanded)
{
    int photo_width = 0, photo_height = 0;
    if (!photo_size("receive_sd_result", photo_width, photo_height))
        return;
    info->precise_bb_ml = precise;
    info->expanded_bb_ml = expanded;

    const float fx = float(photo_width) / float(def.width);
    const float fy = float(photo_height) / float(def.height);
    // Position and size are scaled and truncated separately, then the inclusive corner is worked
    // out. A 4000-pixel photo and a 1024-pixel output give a factor of 3.90625: left 100 and width
    // 200 become 390 and 781, so the right edge is 1170. A box that shrinks below one photo pixel
    // becomes empty, which the later box checks refuse.
    const auto to_photo = [fx, fy](const QRect& box) {
        const int x1 = int(float(box.left()) * fx);
        const int y1 = int(float(box.top()) * fy);
        const int x2 = x1 + int(float(box.width()) * fx) - 1;
        const int y2 = y1 + int(float(box.height()) * fy) - 1;
        return QRect(QPoint(x1, y1), QPoint(x2, y2));
    };
    info->expanded_bb = to_photo(expanded);
    info->precise_bb = to_photo(precise);

    if (!info->hd_mode)
    {
        if (!store_result_mask(bytes, def))
            return;
    }
    do_step_done(task_step::receive_sd_result, true);
}

void TaskWorker::receive_hd_result(const QByteArray& bytes, const ml_service_output_def& def)
{
    // The step is reported only when a mask was stored; otherwise the failed load has already
    // ended the task.
    if (store_result_mask(bytes, def))
        do_step_done(task_step::receive_hd_result, true);
}

void TaskWorker::receive_generated_shadow(const QByteArray& bytes, const ml_service_output_def& def)
{
    if (store_result_mask(bytes, def))
        do_step_done(task_step::receive_generated_shadow, true);
}

bool TaskWorker::store_result_mask(const QByteArray& bytes, const ml_service_output_def& def)
{
    // A mask that does not load has ended the task, and the record may be
    // gone already: it is touched only once the mask is there.
    FIBITMAP* mask = load_mask_from_memory(bytes, def);
    if (!mask)
        return false;
    // The record owns one mask at a time, so one left by an earlier step is freed before it is
    // replaced.
    if (info->result_mask)
        FreeImage_Unload(info->result_mask);
    info->result_mask = mask;
    return true;
}

// Brings the network's mask to the photo's size, as apply_alpha_mask needs it. Without HD the mask
// covers the whole photo and is stretched over it. In HD mode it covers only expanded_bb and is
// pasted there, with 0 everywhere else.
void TaskWorker::process_alpha_mask()
{
    int photo_width = 0, photo_height = 0;
    if (!photo_size("process_alpha_mask", photo_width, photo_height))
        return;
    if (!info->result_mask)
        return fail(QStringLiteral("process_alpha_mask: the task holds no mask."));

    const int below = int_parameter(info->parameters, QStringLiteral("set_alpha_mask_to_0_below"), 5, INT_MIN,
                                    INT_MAX);
    // With a value of 5, levels 0 to 4 become 0 and the rest stay as they are. This happens before
    // scaling, so that interpolation does not spread the faint levels. A value of 0 or less skips
    // the step, and one above 255 clears the whole mask.
    if (below > 0)
    {
        BYTE table[256];
        for (int i = 0; i < 256; ++i)
            table[i] = i < below ? 0 : BYTE(i);
        if (!FreeImage_AdjustCurve(info->result_mask, table, FICC_BLACK))
            return fail(QStringLiteral("%1: !process_alpha_mask: FreeImage_AdjustCurve failed.")
                            .arg(info->image_file_path));
    }

    const FREE_IMAGE_FILTER filter = FREE_IMAGE_FILTER(info->mask_rescale_filter);
    if (!info->hd_mode)
    {
        bitmap_ptr scaled(FreeImage_Rescale(info->result_mask, photo_width, photo_height, filter));
        if (!scaled)
            return fail(QStringLiteral("Failed to scale HD mask to original size."));
        FreeImage_Unload(info->result_mask);
        info->result_mask = scaled.release();
    }
    else
    {
        const QRect box = info->expanded_bb;
        if (box.isEmpty() || box.left() < 0 || box.top() < 0 || box.right() >= photo_width ||
            box.bottom() >= photo_height)
            return fail(QStringLiteral("process_alpha_mask: the expanded bounding box (%1, %2, %3, %4) is empty or "
                                       "lies outside the photo of %5 x %6.")
                            .arg(box.left())
                            .arg(box.top())
                            .arg(box.right())
                            .arg(box.bottom())
                            .arg(photo_width)
                            .arg(photo_height));
        // FreeImage zero-fills a new bitmap, so the photo outside the box ends up transparent.
        bitmap_ptr full(FreeImage_Allocate(photo_width, photo_height, 8));
        if (!full)
            return fail(QStringLiteral("process_alpha_mask: !FreeImage_Allocate"));
        bitmap_ptr scaled(FreeImage_Rescale(info->result_mask, box.width(), box.height(), filter));
        FreeImage_Unload(info->result_mask);
        // Cleared at once, so that the error returns below do not leave a freed pointer in the
        // record.
        info->result_mask = nullptr;
        if (!scaled)
            return fail(QStringLiteral("Failed to scale HD mask to original size."));
        // The scaled mask has exactly the size of the box, which was checked above to lie inside
        // the photo, so it fits at this position.
        if (!FreeImage_Paste(full.get(), scaled.get(), box.left(), box.top(), 256))
            return fail(QStringLiteral("Failed to paste original scale HD mask into alpha channel (at %1, %2, mask "
                                       "size: %3, %4, original size: %5, %6).")
                            .arg(box.left())
                            .arg(box.top())
                            .arg(FreeImage_GetWidth(scaled.get()))
                            .arg(FreeImage_GetHeight(scaled.get()))
                            .arg(photo_width)
                            .arg(photo_height));
        info->result_mask = full.release();
    }
    clear_freeimage_last_error();
    do_step_done(task_step::process_alpha_mask, true);
}

// Removes the background noise from the generated shadow, makes 0 mean no shadow, and brings the
// mask to the photo's size for apply_shadow. The mask is read according to info->canvas, so
// prepare_shadow_gen must have filled that in for the same task.
void TaskWorker::process_shadow()
{
    int photo_width = 0, photo_height = 0;
    if (!photo_size("process_shadow", photo_width, photo_height))
        return;
    if (!info->result_mask)
        return fail(QStringLiteral("process_shadow: the task holds no mask."));

    const QVariantMap& parameters = info->parameters;
    const bool inverted = bool_parameter(parameters, QStringLiteral("generated_shadow_mask_is_inverted"), false);
    const auto cutoff = float(double_parameter(parameters, QStringLiteral("generated_shadow_mask_cutoff_percent"),
                                               double(default_cutoff_percent), 0.0, 1.0));
    int target_diff = int_parameter(parameters, QStringLiteral("generated_shadow_mask_target_diff"),
                                    default_target_diff, 0, 256);
    int margin = int_parameter(parameters, QStringLiteral("generated_shadow_mask_histogram_safety_margin"),
                               default_safety_margin, 0, 255);

    DWORD histogram[256] = {};
    FreeImage_GetHistogram(info->result_mask, histogram, FICC_BLACK);
    const auto make_table = inverted ? &bright_background_table : &dark_background_table;
    shadow_levels levels = make_table(histogram, cutoff, target_diff, margin);
    // Some settings leave nothing to stretch: on a dark background a margin of 255 alone already
    // puts the base at 255 or more.
    if (!levels.valid)
    {
        qWarning("%s: generated_shadow_mask_target_diff %d with "
                 "generated_shadow_mask_histogram_safety_margin %d leaves no range of levels; using %d and %d.",
                 Q_FUNC_INFO, target_diff, margin, default_target_diff, default_safety_margin);
        levels = make_table(histogram, cutoff, default_target_diff, default_safety_margin);
    }
    FreeImage_AdjustCurve(info->result_mask, levels.table, FICC_BLACK);
    // Inverting has to follow the curve: the bright table pushes the background up to 255, and
    // only then does the inversion turn it into 0.
    if (inverted && !FreeImage_Invert(info->result_mask))
    {
        FreeImage_Unload(info->result_mask);
        info->result_mask = nullptr;
        return fail(QStringLiteral("process_shadow !FreeImage_Invert"));
    }

    const generative_canvas_details& canvas = info->canvas;
    if (!canvas.supports_hd_mode)
    {
        // Here the network saw the whole photo squeezed into a square, so stretching the mask to
        // the photo's size puts each shadow pixel back in place.
        bitmap_ptr scaled(FreeImage_Rescale(info->result_mask, photo_width, photo_height, FILTER_BILINEAR));
        if (!scaled)
            return fail(QStringLiteral("process_shadow !FreeImage_Rescale"));
        FreeImage_Unload(info->result_mask);
        info->result_mask = scaled.release();
        return do_step_done(task_step::process_shadow, true);
    }

    // Takes the square mask back to the canvas's proportions, after which one mask pixel stands
    // for one photo pixel.
    bitmap_ptr scaled(FreeImage_Rescale(info->result_mask, canvas.width, canvas.height, FILTER_BILINEAR));
    FreeImage_Unload(info->result_mask);
    info->result_mask = nullptr;
    if (!scaled)
        return fail(QStringLiteral("process_shadow !FreeImage_Rescale"));

    // The canvas's corner in the photo; only the part inside the photo is kept.
    const int cx = info->precise_bb.left() - canvas.offset_x;
    const int cy = info->precise_bb.top() - canvas.offset_y;
    // These four are canvas coordinates, right and bottom exclusive. An object at x = 20 with an
    // offset of 41 gives cx = -21, so left is 21. For a canvas 492 wide in a photo 460 wide, right
    // is min(492, 481) = 481, and the 460 columns kept span the photo.
    const int left = std::max(0, -cx);
    const int top = std::max(0, -cy);
    const int right = std::min(canvas.width, photo_width - cx);
    const int bottom = std::min(canvas.height, photo_height - cy);
    if (right <= left || bottom <= top)
        return fail(QStringLiteral("process_shadow: the shadow canvas at (%1, %2) lies outside the photo.")
                        .arg(cx)
                        .arg(cy));
    // A view shares the pixels of scaled instead of copying them, so scaled must outlive it. The
    // order of declaration ensures that, as locals are destroyed in reverse.
    bitmap_ptr view(FreeImage_CreateView(scaled.get(), unsigned(left), unsigned(top), unsigned(right),
                                         unsigned(bottom)));
    if (!view)
        return fail(QStringLiteral("process_shadow !FreeImage_CreateView"));
    bitmap_ptr shadow(FreeImage_Allocate(photo_width, photo_height, 8));
    if (!shadow)
        return fail(QStringLiteral("process_shadow !FreeImage_AllocateEx shadow_alpha"));
    // A canvas that begins left of or above the photo was cut at the photo's edge, so its view is
    // pasted at 0 there. Pixels the canvas does not reach keep the zero of the new bitmap, which
    // means no shadow.
    if (!FreeImage_Paste(shadow.get(), view.get(), std::max(0, cx), std::max(0, cy), 256))
        return fail(QStringLiteral("process_shadow !FreeImage_Paste onto black"));
    info->result_mask = shadow.release();
    do_step_done(task_step::process_shadow, true);
}
