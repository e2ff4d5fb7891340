// Writing a FreeImage-backed image: FreeImage's encoders through memory, or
// the fast PNG encoder for 32-bit images. Either way the file appears under
// its name only when it is complete.
#include <algorithm>
#include <cstdint>

#include <QByteArray>
#include <QString>

#include <FreeImage.h>

#include "toolkit/core/replace_file.h"
#include "toolkit/image/image_freeimage.h"
#include "toolkit/image/png_planes.h"
#include "toolkit/image/save_impl.h"

namespace zev
{
namespace
{
FREE_IMAGE_FORMAT format_to_write(const QString& path, const QString& format)
{
    FREE_IMAGE_FORMAT found = FIF_UNKNOWN;
    if (!format.isEmpty())
    {
        const QString name = format.toUpper() == QLatin1String("JPG") ? QStringLiteral("JPEG") : format;
        found = FreeImage_GetFIFFromFormat(name.toUtf8().constData());
    }
    if (format.isEmpty() || found < 0)
        found = FreeImage_GetFIFFromFilename(path.toUtf8().constData());
    return found;
}

// The encoder flags for quality: -1 the default, else 0 to 100.
int save_flags(FREE_IMAGE_FORMAT format, int quality)
{
    switch (format)
    {
    case FIF_PNG:
    {
        // FreeImage takes the zlib level as it is, but level 0 as a flag of its own.
        const int level = png_zlib_level(quality);
        return level == 0 ? PNG_Z_NO_COMPRESSION : level;
    }
    case FIF_JPEG:
        if (quality == -1 || quality > 100)
            return JPEG_SUBSAMPLING_422 | 100;
        if (quality < -1)
            return JPEG_SUBSAMPLING_422;
        return JPEG_SUBSAMPLING_422 + quality;
    case FIF_TIFF:
        return TIFF_LZW;
    default:
        return 0;
    }
}

// FreeImage writes bottom row first while this program holds the top row
// first: the bitmap is turned over for the write and back afterwards, also
// when the write fails.
class turned_over
{
public:
    explicit turned_over(FIBITMAP* bitmap) : bitmap(bitmap) { FreeImage_FlipVertical(bitmap); }
    ~turned_over() { FreeImage_FlipVertical(bitmap); }
    turned_over(const turned_over&) = delete;
    turned_over& operator=(const turned_over&) = delete;

private:
    FIBITMAP* bitmap;
};

// Encodes into memory; empty when the encoder failed.
QByteArray encode_bitmap(FREE_IMAGE_FORMAT format, FIBITMAP* bitmap, int flags)
{
    FIMEMORY* memory = FreeImage_OpenMemory();
    if (memory == nullptr)
        return {};
    bool written = false;
    {
        turned_over bottom_row_first(bitmap);
        written = FreeImage_SaveToMemory(format, bitmap, memory, flags) != FALSE;
    }
    BYTE* bytes = nullptr;
    DWORD size = 0;
    QByteArray encoded;
    if (written && FreeImage_AcquireMemory(memory, &bytes, &size) != FALSE && size > 0)
        encoded = QByteArray(reinterpret_cast<const char*>(bytes), int(size));
    FreeImage_CloseMemory(memory);
    return encoded;
}
}  // namespace

namespace detail
{
QByteArray encode_freeimage(const image_freeimage& image, int quality, const QString& format)
{
    FIBITMAP* const bitmap = image.bitmap();
    if (bitmap == nullptr || format.isEmpty())
        return {};
    const FREE_IMAGE_FORMAT target = format_to_write(QString(), format);
    if (target == FIF_UNKNOWN || !FreeImage_FIFSupportsWriting(target))
        return {};
    const int bits = image.bits_per_pixel();
    // FreeImage tells the colour type of a 32-bit bitmap by asking its header
    // for every pixel's alpha; CMYK is told by the profile's flag before
    // that, so a bitmap without the flag is not asked.
    const bool cmyk = (FreeImage_GetICCProfile(bitmap)->flags & FIICC_COLOR_IS_CMYK) != 0 &&
                      FreeImage_GetColorType(bitmap) == FIC_CMYK;
    const bool needs_24_bits = !FreeImage_FIFSupportsExportBPP(target, bits) ||
                               (target == FIF_JPEG && bits == 32 && !cmyk);
    const int flags = save_flags(target, quality);
    if (!needs_24_bits)
        return encode_bitmap(target, bitmap, flags);

    FIBITMAP* converted = FreeImage_ConvertTo24Bits(bitmap);
    if (converted == nullptr)
        return {};
    const FIICCPROFILE* profile = image.icc_profile_data();
    if (profile != nullptr && profile->data != nullptr && profile->size > 0)
        FreeImage_CreateICCProfile(converted, profile->data, static_cast<long>(profile->size));
    QByteArray encoded = encode_bitmap(target, converted, flags);
    FreeImage_Unload(converted);
    return encoded;
}
}  // namespace detail

bool image_freeimage::save(const QString& path, int quality, int mode, const QString& format) const
{
    if (bitmap_ == nullptr || path.isEmpty())
        return false;
    if (mode == 2 && bytes_per_pixel() == 4)
        return detail::save_fast_png(*this, path, quality);
    // The format as asked, else as the file's name says.
    const FREE_IMAGE_FORMAT target = format_to_write(path, format);
    if (target == FIF_UNKNOWN)
        return false;
    const QByteArray encoded =
        detail::encode_freeimage(*this, quality, QString::fromLatin1(FreeImage_GetFormatFromFIF(target)));
    return !encoded.isEmpty() && write_file_replacing(path, encoded);
}

bool image_freeimage::save(const QString& path, const QString& format, int quality, int mode) const
{
    return save(path, quality, mode, format);
}
}  // namespace zev
