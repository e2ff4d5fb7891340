/*
 * Decodes a PNG with libpng's simplified API, header first, then pixels into tightly packed rows.
 */
#include "png_reading_fixture.h"

#include <QFile>

png_pixels read_png(const QString& path, png_uint_32 format)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    png_pixels result;
    if (!png_image_begin_read_from_file(&image, QFile::encodeName(path).constData()))
        return result;
    // Must come before the assignment below, which replaces the file's own format.
    result.colour = (image.format & PNG_FORMAT_FLAG_COLOR) != 0;
    image.format = format;
    result.bytes.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, result.bytes.data(), 0, nullptr))
    {
        // Already resized above, and empty bytes signal the failure.
        result.bytes.clear();
        return result;
    }
    result.width = static_cast<int>(image.width);
    result.height = static_cast<int>(image.height);
    return result;
}
