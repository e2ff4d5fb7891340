// The floor of a side file's read: libpng reading the file, in its own
// channels (grey for an untouched brush, colour where the AI planes are
// packed beside it), into a buffer kept from read to read.
#pragma once

#include <cstring>
#include <vector>

#include <QFile>
#include <QString>

#include <png.h>

namespace bench
{
class png_floor
{
public:
    bool load(const QString& path)
    {
        png_image image;
        std::memset(&image, 0, sizeof image);
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_file(&image, QFile::encodeName(path).constData()))
            return false;
        pixels.resize(PNG_IMAGE_SIZE(image));
        const bool read = png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr) != 0;
        png_image_free(&image);
        return read;
    }

private:
    std::vector<unsigned char> pixels;
};
}  // namespace bench
