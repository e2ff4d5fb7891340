// The preparation steps: the photo, or a part of it, as the JPEG a network receives.
#include "ml/task_worker.h"

#include "ml/byte_array_io.h"
#include "ml/task_freeimage.h"
#include "ml/task_parameters.h"

namespace
{
// The network input of a bitmap: over white, or without its alpha channel.
FIBITMAP* flatten(FIBITMAP* bitmap, int input_alpha_mode)
{
    // Either way the result is a new bitmap that the caller owns. Dropping the alpha channel
    // exposes whatever colour lies under transparent pixels, while compositing turns them white.
    // Any mode other than 1 drops it.
    return input_alpha_mode == 1 ? composite_over_white(bitmap) : FreeImage_ConvertTo24Bits(bitmap);
}

// The right and bottom of a QRect are the last pixels inside it, so they must be strictly below
// the size: in a photo 100 pixels wide a right edge of 99 passes and 100 does not.
bool inside(const QRect& box, int width, int height)
{
    return !box.isEmpty() && box.left() >= 0 && box.top() >= 0 && box.right() < width && box.bottom() < height;
}

// The last two numbers are the inclusive right and bottom edges, not a width and height.
QString box_text(const QRect& box)
{
    return QStringLiteral("(%1, %2, %3, %4)").arg(box.left()).arg(box.top()).arg(box.right()).arg(box.bottom());
}

// Single-precision defaults, widened as the network parameters are read.
const double default_extra_space_left_right = double(0.1f);
const double default_extra_space_top = double(0.05f);
const double default_extra_space_bottom = double(0.35f);
// A margin larger than a few object sizes makes a canvas of mostly nothing
// and, for large boxes, sizes beyond what the canvas arithmetic holds.
const double max_extra_space = 4.0;
}  // namespace

// Writes the JPEG into bytes through FreeImage's I/O callbacks. JPEG has no alpha channel, so
// callers flatten the bitmap first. Old errors are cleared before saving because callers put
// freeimage_last_error into their message when this returns false.
bool TaskWorker::encode_network_jpeg(FIBITMAP* bitmap, QByteArray& bytes)
{
    bytes.clear();
    byte_array_io stream(&bytes);
    FreeImageIO io;
    byte_array_io::init(io, true);
    clear_freeimage_last_error();
    return FreeImage_SaveToHandle(FIF_JPEG, bitmap, &io, &stream, JPEG_QUALITYSUPERB | JPEG_SUBSAMPLING_422) != FALSE;
}

// Scales the whole photo to the network's input size without keeping its proportions: 4000 x 3000
// for an input of 1024 x 1024 shrinks about 3.9 times across and 2.9 times down. That is why
// receive_sd_result maps the boxes back with a separate factor for each axis.
void TaskWorker::prepare_sd(const ml_service_input_def& def)
{
    const int w = def.width;
    const int h = def.height;
    if (w <= 0 || h <= 0)
        return fail(QStringLiteral("prepare_sd: the network gives no input image size."));
    int photo_width = 0, photo_height = 0;
    if (!photo_size("prepare_sd", photo_width, photo_height))
        return;

    bitmap_ptr scaled;
    // A borrowed pointer, to the photo or to the bitmap that scaled owns. The photo itself is not
    // changed.
    FIBITMAP* source = info->original_image;
    if (photo_width != w || photo_height != h)
    {
        scaled.reset(FreeImage_Rescale(info->original_image, w, h, FREE_IMAGE_FILTER(info->sd_rescale_filter)));
        if (!scaled)
            return fail(QStringLiteral("prepare_sd: FreeImage_Rescale(%1,%2) failed").arg(w).arg(h));
        source = scaled.get();
    }
    bitmap_ptr flat(flatten(source, info->input_alpha_mode));
    if (!flat)
        return fail(QStringLiteral("prepare_sd: FreeImage_Composite failed"));
    // The flattened copy stands on its own, so the scaled one is freed before encoding to save
    // memory. From here on source must not be used.
    scaled.reset();

    QByteArray bytes;
    if (!encode_network_jpeg(flat.get(), bytes))
        return fail(QStringLiteral("Failed to save %1 to QByteArray based buffer: %2.")
                        .arg(info->image_file_path, freeimage_last_error()));
    emit submit_data_to_service(info, info->order_context, bytes);
    // The three steps that submit data to a service pass false here, unlike the steps that finish
    // their work on the spot. The answer to this one arrives through receive_sd_result.
    do_step_done(task_step::prepare_sd, false);
}

// Sends the network a close-up of the object, cut out at expanded_bb. receive_sd_result sets that
// box, so it has to run first. The input is a square with def.width as its edge; def.height is not
// consulted.
void TaskWorker::prepare_hd(const ml_service_input_def& def)
{
    const int e = def.width;
    if (e <= 0)
        return fail(QStringLiteral("prepare_hd: the network gives no input image size."));
    int photo_width = 0, photo_height = 0;
    if (!photo_size("prepare_hd", photo_width, photo_height))
        return;
    const QRect box = info->expanded_bb;
    if (!inside(box, photo_width, photo_height))
        return fail(QStringLiteral("prepare_hd: the expanded bounding box %1 is empty or lies outside the photo of "
                                   "%2 x %3.")
                        .arg(box_text(box))
                        .arg(photo_width)
                        .arg(photo_height));

    // FreeImage takes the right and bottom edges as exclusive, hence the + 1: a box from 10 to 19
    // is passed as 10 to 20 and covers ten pixels.
    bitmap_ptr region(FreeImage_RescaleRect(info->original_image, e, e, box.left(), box.top(), box.right() + 1,
                                            box.bottom() + 1, FREE_IMAGE_FILTER(info->hd_rescale_filter), 0));
    if (!region)
        return fail(QStringLiteral("prepare_hd: FreeImage_RescaleRect(%1,%2) failed").arg(e).arg(e));
    bitmap_ptr flat(flatten(region.get(), info->input_alpha_mode));
    if (!flat)
        return fail(QStringLiteral("prepare_hd: FreeImage_Composite failed"));
    region.reset();

    QByteArray bytes;
    if (!encode_network_jpeg(flat.get(), bytes))
        return fail(QStringLiteral("Failed to save HD aread of %1 to QByteArray based buffer: %2.")
                        .arg(info->image_file_path, freeimage_last_error()));
    emit submit_data_to_service(info, info->order_context, bytes);
    do_step_done(task_step::prepare_hd, false);
}

// Makes a square picture on white for the shadow network. In HD mode it shows only the object with
// margins around it, and the geometry is kept in info->canvas because process_shadow needs it to
// put the shadow back. Otherwise the whole photo is squeezed into the square and the canvas sizes
// are left alone.
void TaskWorker::prepare_shadow_gen(const ml_service_input_def& def)
{
    const int e = def.width;
    if (e <= 0)
        return fail(QStringLiteral("prepare_shadow_gen: the network gives no input image size."));
    const QVariant supports_hd = typed_parameter(info->parameters, QStringLiteral("supports_hd_mode"), QMetaType::Bool);
    // This parameter has no default: without a valid value the task fails, as the choice also
    // decides how process_shadow reads the mask.
    if (!supports_hd.isValid())
        return fail(QStringLiteral("prepare_shadow_gen: Network is missing parameter supports_hd_mode"));
    info->canvas.supports_hd_mode = supports_hd.toBool();
    int photo_width = 0, photo_height = 0;
    if (!photo_size("prepare_shadow_gen", photo_width, photo_height))
        return;

    bitmap_ptr result;
    if (info->canvas.supports_hd_mode)
    {
        const QRect box = info->precise_bb;
        if (!inside(box, photo_width, photo_height))
            return fail(QStringLiteral("prepare_shadow_gen hd: the object box %1 is empty or lies outside the photo "
                                       "of %2 x %3.")
                            .arg(box_text(box))
                            .arg(photo_width)
                            .arg(photo_height));
        const QVariantMap& parameters = info->parameters;
        const double left_right = double_parameter(parameters, QStringLiteral("extra_space_left_right"),
                                                   default_extra_space_left_right, 0.0, max_extra_space);
        const double top = double_parameter(parameters, QStringLiteral("extra_space_top"), default_extra_space_top,
                                            0.0, max_extra_space);
        const double bottom = double_parameter(parameters, QStringLiteral("extra_space_bottom"),
                                               default_extra_space_bottom, 0.0, max_extra_space);

        const int w = box.width();
        const int h = box.height();
        generative_canvas_details& canvas = info->canvas;
        // Margins are fractions of the object's size, cut to whole pixels. With the defaults, an
        // object of 410 x 630 gets 41 pixels on each side, 31 above and 220 below, so the canvas
        // is 492 x 881.
        canvas.offset_x = int(w * left_right);
        canvas.width = w + 2 * canvas.offset_x;
        canvas.offset_y = int(h * top);
        canvas.height = h + canvas.offset_y + int(h * bottom);

        RGBQUAD white{255, 255, 255, 255};
        bitmap_ptr frame(FreeImage_AllocateEx(canvas.width, canvas.height, 32, &white, 0, nullptr));
        if (!frame)
            return fail(QStringLiteral("prepare_shadow_gen hd: !FreeImage_AllocateEx"));
        bitmap_ptr object(
            FreeImage_Copy(info->original_image, box.left(), box.top(), box.right() + 1, box.bottom() + 1));
        if (!object)
            return fail(QStringLiteral("prepare_shadow_gen hd: !FreeImage_Copy"));
        bitmap_ptr flat_object(composite_over_white(object.get()));
        object.reset();
        if (!flat_object)
            return fail(QStringLiteral("prepare_shadow_gen hd: !FreeImage_Composite"));
        clear_freeimage_last_error();
        // An alpha of 256 makes FreeImage copy the pixels instead of blending them. The object has
        // to fit inside the frame at this offset, which it does as long as no margin is negative.
        if (!FreeImage_Paste(frame.get(), flat_object.get(), canvas.offset_x, canvas.offset_y, 256))
            return fail(QStringLiteral("prepare_shadow_gen hd: !FreeImage_Paste ") + freeimage_last_error());
        flat_object.reset();
        // The canvas is squeezed into the square whatever its proportions; process_shadow undoes
        // this by scaling the mask to canvas.width x canvas.height.
        result.reset(FreeImage_Rescale(frame.get(), e, e, FILTER_BILINEAR));
        if (!result)
            return fail(QStringLiteral("prepare_shadow_gen hd: Failed to scale to ml_edge_length."));
    }
    else
    {
        // The rescale reads the photo and makes a new bitmap: no copy of the
        // photo is needed for it.
        bitmap_ptr scaled(FreeImage_Rescale(info->original_image, e, e, FILTER_BILINEAR));
        if (!scaled)
            return fail(QStringLiteral("prepare_shadow_gen sd: Failed to scale to ml_edge_length."));
        result.reset(composite_over_white(scaled.get()));
        if (!result)
            return fail(QStringLiteral("prepare_shadow_gen sd: Failed to add white background."));
    }
    // The canvas may still have an alpha channel here, which the JPEG cannot hold. The conversion
    // runs before reset frees the old bitmap, so its argument is still valid.
    if (FreeImage_GetBPP(result.get()) != 24)
    {
        result.reset(FreeImage_ConvertTo24Bits(result.get()));
        if (!result)
            return fail(QStringLiteral("prepare_shadow_gen: the canvas cannot be made a 24-bit image."));
    }

    QByteArray bytes;
    if (!encode_network_jpeg(result.get(), bytes))
        return fail(QStringLiteral("Failed to save shadow gen canvas of %1 to QByteArray based buffer: %2.")
                        .arg(info->image_file_path, freeimage_last_error()));
    emit submit_data_to_service(info, info->order_context, bytes);
    do_step_done(task_step::prepare_shadow_gen, false);
}
