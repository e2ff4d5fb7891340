/*
 * Decodes a PNG with libpng's simplified API, which reads the header first so that the image can
 * be sized, then writes the pixels straight into it.
 */
#include "libpng_reader.h"

#include <png.h>

QImage decoded_by_libpng(const QByteArray& bytes)
{
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.constData(), size_t(bytes.size())))
        return QImage();
    image.format = PNG_FORMAT_BGRA;
    QImage pixels(int(image.width), int(image.height), QImage::Format_ARGB32);
    if (!png_image_finish_read(&image, nullptr, pixels.bits(), pixels.bytesPerLine(), nullptr))
        return QImage();
    return pixels;
}
