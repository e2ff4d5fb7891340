// What the loaders ask the decoders for: a photo, a Qt image or a 32-bit
// bitmap, each made from the picture a run brings back.
#include "toolkit/image/decoder_client.h"

#include <algorithm>
#include <cstring>

#include <FreeImage.h>

#include "toolkit/image/block_pool.h"
#include "toolkit/image/image_freeimage.h"
#include "toolkit/image/load.h"
#include "toolkit/image/memory_budget.h"
#include "toolkit/image/picture_header.h"

namespace zev::decoder
{
namespace
{
// Reads the process-wide settings at the moment of the call, so a request carries the limits and
// memory figures in force when it was made. The tags stay at their default here; load_photo adds
// its own.
request request_for(product kind, const QString& path, const QString& name)
{
    request message;
    message.kind = kind;
    message.path = path;
    message.name = name;
    message.d50_fallback_profile = d50_fallback_profile;
    message.max_picture_pixels = max_picture_pixels.load();
    message.available_memory = memory_for_next_load();
    const picture_work work = current_picture_work();
    message.work_bytes_per_pixel = work.bytes_per_pixel;
    message.work_fixed_bytes = work.fixed_bytes;
    message.cpu_seconds = cpu_seconds_per_picture();
    return message;
}

// The working layouts a photo comes in (load_freeimage.cpp): 32-bit colour,
// 64-bit colour words, and signed or complex samples kept as they are.
bool photo_layout(const reply& header)
{
    // The type alone does not settle the layout: FIT_BITMAP also covers palette and 24-bit
    // bitmaps, so a reply of FIT_BITMAP with 24 bits is refused while one with 32 passes.
    switch (header.pixel_type)
    {
    case FIT_BITMAP: return header.bits_per_pixel == 32;
    case FIT_RGBA16: return header.bits_per_pixel == 64;
    case FIT_INT16: return header.bits_per_pixel == 16;
    case FIT_INT32: return header.bits_per_pixel == 32;
    case FIT_COMPLEX: return header.bits_per_pixel == 128;
    default: return false;
    }
}

void print_failure(const QString& name, const QString& failure)
{
    report_load_failure(QStringLiteral("Can't load %1. %2").arg(name, failure));
}

// The machine-learning task has always told a file that its decoder library
// could not read in the library's words; every other failure follows
// "Can't load <path>. ".
QString bitmap32_failure(const QString& path, const load_refusal& refusal)
{
    switch (refusal.kind)
    {
    case load_error::missing:
    case load_error::unknown_format:
    case load_error::undecodable:
        return QStringLiteral("Failed to load image '%1': '%2'.").arg(path, refusal.sentence);
    default:
        // A refusal may bring no sentence, and a stock one then fills the gap; the cases above
        // insert theirs as it is.
        return QStringLiteral("Can't load %1. %2")
            .arg(path, refusal.sentence.isEmpty() ? QStringLiteral("Its decoder could not decode it.")
                                                  : refusal.sentence);
    }
}

// Qt resource paths (":/...") name data registered inside this process, which a separate decoder
// could not open by path.
bool is_resource(const QString& path)
{
    return path.startsWith(QLatin1Char(':'));
}

// The run of a request; a refusal that gives its reason is printed under the
// picture's name, as every failed load is.
std::optional<picture> run_telling(const request& message, const QByteArray* bytes, const QString& name)
{
    // If this stays empty after a refusal, nothing is printed and the caller learns of the failure
    // only from the empty result.
    load_refusal failure;
    std::optional<picture> decoded = run(message, bytes, failure);
    if (!decoded && !failure.sentence.isEmpty())
        print_failure(name, failure.sentence);
    return decoded;
}
}  // namespace

// The result tells whether the load was dealt with here, not whether it succeeded. False means no
// decoder was asked and image is untouched; true with an image left empty means the load failed.
bool load_photo(image_freeimage& image, const QString& path, const QByteArray* bytes, const exif_tag_map& tags,
                picture_identity* read)
{
    if (decodes_here() || (bytes == nullptr && is_resource(path)))
        return false;
    // Cleared before the run, so each failing return below leaves an empty image rather than the
    // caller's earlier one.
    image = image_freeimage();
    const QString name = bytes == nullptr ? path : QStringLiteral("image");
    request message = request_for(product::photo, bytes == nullptr ? path : QString(), name);
    message.tags = tags;
    std::optional<picture> decoded = run_telling(message, bytes, name);
    if (!decoded)
        return true;
    const reply& header = decoded->header;
    if (!photo_layout(header))
    {
        print_failure(name, QStringLiteral("Its decoder gave pixels of an unknown layout."));
        return true;
    }
    // Only 32-bit colour has channel masks; the other layouts pass zeros.
    const bool colour = header.pixel_type == FIT_BITMAP && header.bits_per_pixel == 32;
    unsigned char* pixels = decoded->pixels();
    // The first FALSE makes FreeImage wrap the decoder's block instead of copying it, so the block
    // has to outlive the bitmap.
    FIBITMAP* bitmap = FreeImage_ConvertFromRawBitsEx(
        FALSE, pixels, FREE_IMAGE_TYPE(header.pixel_type), header.width, header.height, header.pitch,
        unsigned(header.bits_per_pixel), colour ? FI_RGBA_RED_MASK : 0, colour ? FI_RGBA_GREEN_MASK : 0,
        colour ? FI_RGBA_BLUE_MASK : 0, FALSE);
    if (bitmap == nullptr)
    {
        print_failure(name, QStringLiteral("Its decoded pixels could not be taken over."));
        return true;
    }
    // Ownership moves only once the bitmap exists; on the failing return above, decoded still
    // holds the block. FreeImage does not free pixels it merely wraps, so adopt is handed both the
    // bitmap and the block.
    decoded->take_pixels();
    image = image_freeimage::adopt(bitmap, pixels);
    // Borrows the profile bytes from the reply, which lives until this function returns.
    FIICCPROFILE record{};
    record.data = const_cast<char*>(header.icc_profile.constData());
    record.size = DWORD(header.icc_profile.size());
    image.set_icc_profile(header.icc_profile.isEmpty() ? nullptr : &record);
    // The caller's identity is written only for a valid image and keeps its old value after a
    // failure.
    if (read != nullptr && image.is_valid())
        *read = header.source;
    return true;
}

// Returns as load_photo does: false when no decoder was asked, true with a null image when the
// load failed.
bool load_qimage(QImage& image, const QString& path, const QByteArray* bytes, const QString& name)
{
    if (decodes_here() || (bytes == nullptr && is_resource(path)))
        return false;
    image = QImage();
    const request message = request_for(product::qimage, bytes == nullptr ? path : QString(), name);
    std::optional<picture> decoded = run_telling(message, bytes, name);
    if (!decoded)
        return true;
    const reply& header = decoded->header;
    const auto format = QImage::Format(header.pixel_type);
    // The format arrives as a plain number, so its range is tested before toPixelFormat looks it
    // up. Mono and Indexed8 formats fall below the range: they need a colour table, and none is
    // set here. Format_RGB32 passes with 32 bits and is refused with 24.
    if (format <= QImage::Format_Indexed8 || format >= QImage::NImageFormats ||
        QImage::toPixelFormat(format).bitsPerPixel() != uint(header.bits_per_pixel))
    {
        print_failure(name, QStringLiteral("Its decoder gave pixels of an unknown layout."));
        return true;
    }
    // QImage uses the block in place and calls the cleanup function when its last shared copy
    // goes.
    unsigned char* pixels = decoded->take_pixels();
    image = QImage(
        pixels, header.width, header.height, header.pitch, format,
        [](void* block) { block_pool::give_back(block); }, pixels);
    // A QImage that could not be built never calls its cleanup function, so the block is returned
    // by hand.
    if (image.isNull())
        block_pool::give_back(pixels);
    return true;
}

// False leaves decoded untouched. True with decoded false covers both a failed run and a refusal
// by places, which prints nothing here.
bool load_png_planes(const QByteArray& png, const QString& name, const png_plane_places& places, bool& decoded)
{
    if (decodes_here())
        return false;
    decoded = false;
    const request message = request_for(product::planes, QString(), name);
    const std::optional<picture> read = run_telling(message, &png, name);
    if (!read)
        return true;
    const reply& header = read->header;
    // For this product the pixel type field carries the number of planes.
    const int count = header.pixel_type;
    // Negative sizes count as zero, so they cannot wrap to huge unsigned values and are refused
    // below as an empty plane.
    const std::size_t plane_bytes = std::size_t(std::max(header.width, 0)) * std::size_t(std::max(header.height, 0));
    // With the pitch equal to the width, rows have no padding and the planes lie end to end. A 4
    // by 2 picture of three planes needs 3 * 8 = 24 mapped bytes.
    if ((count != 1 && count != 3) || header.bits_per_pixel != 8 || plane_bytes == 0 || header.pitch != header.width ||
        read->mapped_bytes() < plane_bytes * std::size_t(count))
    {
        print_failure(name, QStringLiteral("Its decoder gave pixels of an unknown layout."));
        return true;
    }
    unsigned char* planes[3] = {};
    // When places accepts, it must have set the first count pointers, each to room for width *
    // height bytes.
    if (!places(header.width, header.height, count, planes))
        return true;
    // For that 4 by 2 picture the planes are read from offsets 0, 8 and 16.
    for (int i = 0; i < count; ++i)
        std::memcpy(planes[i], read->pixels() + std::size_t(i) * plane_bytes, plane_bytes);
    decoded = true;
    return true;
}

// Unlike the other loaders, this one prints nothing: the reason goes into failure, which is left
// alone on success. The caller owns the returned bitmap.
FIBITMAP* load_bitmap32(const QString& path, QString& failure)
{
    const request message = request_for(product::bitmap32, path, path);
    load_refusal refusal;
    std::optional<picture> decoded = run(message, nullptr, refusal);
    if (!decoded)
    {
        failure = bitmap32_failure(path, refusal);
        return nullptr;
    }
    const reply& header = decoded->header;
    if (header.pixel_type != FIT_BITMAP || header.bits_per_pixel != 32)
    {
        failure = QStringLiteral("Can't load %1. Its decoder gave pixels of an unknown layout.").arg(path);
        return nullptr;
    }
    // TRUE copies the pixels, so the bitmap does not depend on the decoder's block and nothing is
    // taken from decoded.
    FIBITMAP* bitmap =
        FreeImage_ConvertFromRawBitsEx(TRUE, decoded->pixels(), FIT_BITMAP, header.width, header.height, header.pitch,
                                       32, FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK, FALSE);
    if (bitmap == nullptr)
    {
        failure = QStringLiteral("Can't load %1. Its pixels could not be allocated.").arg(path);
        return nullptr;
    }
    // FreeImage copies the profile into the bitmap, so the reply's bytes may go afterwards.
    if (!header.icc_profile.isEmpty())
        FreeImage_CreateICCProfile(bitmap, const_cast<char*>(header.icc_profile.constData()),
                                   long(header.icc_profile.size()));
    return bitmap;
}
}  // namespace zev::decoder
