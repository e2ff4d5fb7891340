// The file-to-file steps: reading a photo and its metadata, applying a mask or
// a shadow, saving the result and copying its tags.
#include "ml/task_worker.h"

#include <cmath>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QStringList>

#include <FreeImage.h>
#include <lcms2.h>

#include "ml/task_freeimage.h"
#include "ml/task_parameters.h"
#include "toolkit/core/fast_png.h"
#include "toolkit/core/regular_file.h"
#include "toolkit/image/decoder_client.h"
#include "toolkit/image/image_freeimage.h"
#include "toolkit/metadata/exiftool.h"

namespace
{
// The tags that may carry the task's metadata as JSON, in order of preference: read_metadata stops
// at the first one that gives a non-empty object, so UserComment wins over Description.
const QStringList& json_tag_names()
{
    static const QStringList names{QStringLiteral("UserComment"), QStringLiteral("Description")};
    return names;
}

// The profile's bytes; the profile is closed. Empty for a null profile.
QByteArray serialised(cmsHPROFILE profile)
{
    QByteArray bytes;
    if (!profile)
        return bytes;
    // Little CMS is called twice: with a null buffer it only reports the size it needs, then it
    // fills a buffer of that size. A failure in either call ends in an empty array, which a caller
    // cannot tell from having no profile.
    cmsUInt32Number size = 0;
    if (cmsSaveProfileToMem(profile, nullptr, &size) && size > 0)
    {
        bytes.resize(int(size));
        if (!cmsSaveProfileToMem(profile, bytes.data(), &size))
            bytes.clear();
    }
    // Reached on success and failure alike, so a caller can pass a freshly created profile
    // straight in and forget it.
    cmsCloseProfile(profile);
    return bytes;
}

// The profile the photo's tags name when it embeds none.
QByteArray profile_named_by_tags(const std::optional<exif_tag_map>& tags)
{
    if (!tags)
        return {};
    const auto colour_space = tags->find(QStringLiteral("ColorSpace"));
    if (colour_space == tags->end())
        return {};
    // Exif has no ColorSpace value for Adobe RGB: such files say Uncalibrated and carry the
    // interoperability index R03. Only the first three characters are compared, so anything after
    // R03 does not matter. Uncalibrated without R03 gives no profile rather than a guess.
    if (colour_space->second == QLatin1String("Uncalibrated"))
    {
        const auto interop = tags->find(QStringLiteral("InteropIndex"));
        if (interop != tags->end() && interop->second.left(3) == QLatin1String("R03"))
            return serialised(zev::image_freeimage::load_adobe_rgb_profile());
        return {};
    }
    if (colour_space->second == QLatin1String("sRGB"))
        return serialised(cmsCreate_sRGBProfile());
    return {};
}

// A 32-bit copy of the bitmap with every alpha 255, or null.
FIBITMAP* opaque_32_bits(FIBITMAP* bitmap)
{
    // The flattened intermediate is released on return. The 32-bit copy belongs to the caller, and
    // the input bitmap is still the caller's to free.
    bitmap_ptr flat(composite_over_white(bitmap));
    return flat ? FreeImage_ConvertTo32Bits(flat.get()) : nullptr;
}

BYTE rounded(float value)
{
    // Adding one half before the floor rounds to the nearest level: 30.6 becomes 31. The value has
    // to lie within 0 and 255, as the cast does not clamp.
    return BYTE(std::floor(value + 0.5f));
}

const float default_shadow_strength = 0.88f;
}  // namespace

// Fills the task's metadata fields from a JSON object held in one of the photo's tags. The file is
// read only if the record holds no tags yet, and the tags stay in the record, where load_image
// looks for a colour profile and write_tags finds what to copy. Missing, empty or malformed JSON
// is no error: the step still completes and the fields keep their values.
void TaskWorker::read_metadata()
{
    if (!info->tags)
        info->tags = zev::exiftool::read_tags(info->image_file_path, false, false);

    QJsonObject object;
    if (!info->tags->empty())
        for (const QString& name : json_tag_names())
        {
            const auto tag = info->tags->find(name);
            if (tag == info->tags->end() || tag->second.isEmpty())
                continue;
            QJsonParseError error;
            const QJsonDocument document = QJsonDocument::fromJson(tag->second.toUtf8(), &error);
            if (error.error != QJsonParseError::NoError)
            {
                qWarning("%s: Failed to parse JSON in %s tag for '%s': %s (%d).", "void TaskWorker::read_metadata()",
                         qUtf8Printable(name), qUtf8Printable(info->image_file_path),
                         qUtf8Printable(error.errorString()), int(error.error));
                continue;
            }
            // JSON whose root is an array gives an empty object here, so the search goes on to the
            // next tag.
            object = document.object();
            if (!object.isEmpty())
                break;
        }
    for (zev::metadata_spec& field : info->metadata)
        if (object.contains(field.code))
            field.set_value(object.value(field.code).toVariant());
    do_step_done(task_step::read_metadata, true);
}

// Leaves the task with a 32-bit photo and the profile bytes that save_result embeds. A bitmap
// already in the record is used as it is, without opening the file.
void TaskWorker::load_image()
{
    if (!info->original_image)
    {
        if (info->image_file_path.isEmpty())
            return fail(QStringLiteral("image_file_path is empty."));
        // FreeImage would wait for ever on a FIFO.
        if (zev::names_irregular_file(info->image_file_path))
            return fail(QStringLiteral("Failed to load image '%1': 'it is not a regular file'.")
                            .arg(info->image_file_path));
        // Decoded by the decoder process: a file that crashes or loops a
        // decoder fails this task alone.
        QString failure;
        FIBITMAP* bitmap = zev::decoder::load_bitmap32(info->image_file_path, failure);
        if (!bitmap)
            return fail(failure);
        info->original_image = bitmap;
    }

    // An embedded profile wins over the one the tags name. It is kept as bytes in the record
    // because save_result encodes from a plain pixel buffer, which carries no profile of its own.
    const FIICCPROFILE* embedded = FreeImage_GetICCProfile(info->original_image);
    if (embedded && embedded->data && embedded->size > 0)
        info->icc_profile = QByteArray(static_cast<const char*>(embedded->data), int(embedded->size));
    else
        info->icc_profile = profile_named_by_tags(info->tags);

    if (FreeImage_GetBPP(info->original_image) != 32)
    {
        FIBITMAP* converted = FreeImage_ConvertTo32Bits(info->original_image);
        if (!converted)
            return fail(
                QStringLiteral("Failed to convert image '%1' to 32 bits per pixel.").arg(info->image_file_path));
        // The old bitmap is freed only once the conversion has succeeded, so a failure leaves the
        // record holding a valid one.
        FreeImage_Unload(info->original_image);
        info->original_image = converted;
    }
    do_step_done(task_step::load_image, true);
}

void TaskWorker::apply_alpha_mask()
{
    // Cleared first so that the message below cannot quote an error left by an earlier call.
    // FreeImage_SetChannel needs an 8-bit mask of exactly the photo's size, which
    // process_alpha_mask provides.
    clear_freeimage_last_error();
    if (!info->original_image || !info->result_mask ||
        !FreeImage_SetChannel(info->original_image, info->result_mask, FICC_ALPHA))
        return fail(QStringLiteral("Failed to apply alpha channel to original '%1': '%2'.")
                        .arg(info->image_file_path, freeimage_last_error()));
    do_step_done(task_step::apply_alpha_mask, true);
}

// Lays the photo over a black layer whose alpha is the shadow mask, and replaces original_image
// with the composite. The mask must already have the photo's size, as process_shadow leaves it.
// Once the curve is applied, the mask is freed and cleared on every path.
void TaskWorker::apply_shadow()
{
    int width = 0, height = 0;
    if (!photo_size("apply_shadow", width, height))
        return;
    if (!info->result_mask)
        return fail(QStringLiteral("apply_shadow: the task holds no shadow mask."));
    const auto strength = float(double_parameter(info->parameters, QStringLiteral("generated_shadow_strength"),
                                                 double(default_shadow_strength), 0.0, 1.0));
    BYTE table[256];
    // At a strength of 0.88, level 255 becomes 255 * 0.88 + 0.12 = 224.52, stored as 225, and
    // level 0 becomes 0.12, stored as 0. A strength between 0 and 1 keeps the result in the range
    // that rounded needs.
    for (int i = 0; i < 256; ++i)
        table[i] = rounded(float(i) * strength + (1.0f - strength));
    FreeImage_AdjustCurve(info->result_mask, table, FICC_BLACK);

    const auto drop_mask = [this] {
        FreeImage_Unload(info->result_mask);
        info->result_mask = nullptr;
    };
    RGBQUAD transparent{0, 0, 0, 0};
    bitmap_ptr backing(FreeImage_AllocateEx(width, height, 32, &transparent, 0, nullptr));
    if (!backing)
    {
        drop_mask();
        return fail(QStringLiteral("apply_shadow !FreeImage_AllocateEx shadow_backing"));
    }
    if (!FreeImage_SetChannel(backing.get(), info->result_mask, FICC_ALPHA))
    {
        drop_mask();
        return fail(QStringLiteral("apply_shadow !FreeImage_SetChannel"));
    }
    // The levels now live in the layer's alpha channel, so the mask itself is no longer needed.
    drop_mask();

    FIBITMAP* photo = info->original_image;
    bitmap_ptr composed;
    // The loop below steps four bytes per pixel through all three bitmaps and uses one width and
    // height for them, so a photo of another depth must stop here.
    if (FreeImage_GetBPP(photo) == 32 && FreeImage_GetBPP(backing.get()) == 32 &&
        int(FreeImage_GetWidth(backing.get())) == width && int(FreeImage_GetHeight(backing.get())) == height)
        composed.reset(FreeImage_Allocate(width, height, 32, FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK));
    if (!composed)
        return fail(QStringLiteral("apply_shadow !AlphaComposite"));

    // The photo over its shadow.
    for (int y = 0; y < height; ++y)
    {
        const BYTE* top = FreeImage_GetScanLine(photo, y);
        const BYTE* bottom = FreeImage_GetScanLine(backing.get(), y);
        BYTE* out = FreeImage_GetScanLine(composed.get(), y);
        for (int x = 0; x < width; ++x, top += 4, bottom += 4, out += 4)
        {
            const float top_alpha = float(top[FI_RGBA_ALPHA]) / 255.0f;
            const float bottom_alpha = float(bottom[FI_RGBA_ALPHA]) / 255.0f;
            if (top_alpha != 0.0f || bottom_alpha != 0.0f)
            {
                // The shadow shows only through what the photo leaves uncovered, and the colours
                // are divided by the combined alpha because they are stored unpremultiplied. Photo
                // alpha 51 (0.2) over shadow alpha 204 (0.8) gives below = 0.64 and a total of
                // 0.84: a photo channel of 200 over black becomes 40 / 0.84, stored as 47, with
                // alpha 214.
                const float below = bottom_alpha * (1.0f - top_alpha);
                const float scale = 1.0f / (top_alpha + below);
                for (int c : {FI_RGBA_BLUE, FI_RGBA_GREEN, FI_RGBA_RED})
                    out[c] = BYTE((float(top[c]) * top_alpha + float(bottom[c]) * below) * scale);
                out[FI_RGBA_ALPHA] = BYTE((top_alpha + below) * 255.0f);
            }
            else
            {
                // With both alphas zero the division above has no meaning, so the colour is about
                // half the sum: 200 over black gives 99. The pixel stays fully transparent.
                for (int c : {FI_RGBA_BLUE, FI_RGBA_GREEN, FI_RGBA_RED})
                    out[c] = BYTE((int(top[c]) + int(bottom[c])) * 127 / 255);
                out[FI_RGBA_ALPHA] = 0;
            }
        }
    }
    // The new bitmap starts without metadata, so it has to be copied before the photo is freed.
    FreeImage_CloneMetadata(composed.get(), photo);
    FreeImage_Unload(photo);
    info->original_image = composed.release();
    do_step_done(task_step::apply_shadow, true);
}

// Encodes the image with the profile found by load_image. The bitmap is released whether or not
// the write succeeds, so the image cannot be saved twice from one record.
void TaskWorker::save_result()
{
    if (!info->original_image)
        return fail(
            QStringLiteral("save_result: the task holds no image to save to '%1'.").arg(info->output_file_path));
    const QFileInfo target(info->output_file_path);
    if (!target.absoluteDir().exists())
        QDir().mkpath(target.absolutePath());

    // Flattened or not, the encoder takes four bytes per pixel.
    if (info->flatten_result_on_white || FreeImage_GetBPP(info->original_image) != 32)
    {
        FIBITMAP* replacement = info->flatten_result_on_white ? opaque_32_bits(info->original_image)
                                                              : FreeImage_ConvertTo32Bits(info->original_image);
        if (!replacement)
            return fail(QStringLiteral("save_result: the image for '%1' cannot be made 32 bits per pixel.")
                            .arg(info->output_file_path));
        FreeImage_Unload(info->original_image);
        info->original_image = replacement;
    }

    FIBITMAP* image = info->original_image;
    const auto width = FreeImage_GetWidth(image);
    const auto height = FreeImage_GetHeight(image);
    std::vector<uint8_t> pixels(size_t(width) * height * 4);
    for (unsigned y = 0; y < height; ++y)
    {
        const BYTE* from = FreeImage_GetScanLine(image, int(height - 1 - y));
        uint8_t* to = pixels.data() + size_t(y) * width * 4;
        for (unsigned x = 0; x < width; ++x, from += 4, to += 4)
        {
            // The FI_RGBA constants are byte positions that depend on the platform's channel
            // order; the buffer is RGBA in any case.
            to[0] = from[FI_RGBA_RED];
            to[1] = from[FI_RGBA_GREEN];
            to[2] = from[FI_RGBA_BLUE];
            to[3] = from[FI_RGBA_ALPHA];
        }
    }
    const std::vector<uint8_t> profile(info->icc_profile.begin(), info->icc_profile.end());
    const bool written = zev::fast_png_encode_file(info->output_file_path.toUtf8().toStdString(), pixels.data(),
                                                   width, height, 4, 0, profile);
    FreeImage_Unload(info->original_image);
    info->original_image = nullptr;
    if (!written)
        return fail(QStringLiteral("Failed to save the result to '%1'.").arg(info->output_file_path));
    do_step_done(task_step::save_result, true);
}

// Works on the file that save_result wrote, so it has to come after that step. A task without tags
// completes without touching the file.
void TaskWorker::write_tags()
{
    if (info->tags && !info->tags->empty())
    {
        exif_tag_map copied = zev::exiftool::strip_tags(*info->tags, false);
        // Looked up in the task's own tags rather than in the stripped copy, so the description is
        // carried over whether or not strip_tags keeps it.
        const auto description = info->tags->find(QStringLiteral("Description"));
        if (description != info->tags->end())
        {
            // The plain key is erased afterwards so that the description is written once, under
            // its Dublin Core name.
            copied[QStringLiteral("XMP-dc:Description")] = description->second;
            copied.erase(QStringLiteral("Description"));
        }
        if (!zev::exiftool::write_tags(info->output_file_path, copied))
            return fail(QStringLiteral("Failed to write exif tags to '%1'.").arg(info->output_file_path));
    }
    do_step_done(task_step::write_tags, true);
}
