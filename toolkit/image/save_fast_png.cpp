#include <cstdint>
#include <vector>

#include <QFile>

#include <FreeImage.h>

#include "toolkit/core/fast_png.h"
#include "toolkit/image/aligned_buffer.h"
#include "toolkit/image/save_impl.h"

namespace zev::detail
{
bool save_fast_png(const image_freeimage& image, const QString& path, int quality)
{
    const int width = image.width();
    const int height = image.height();
    // Red, green, blue, alpha in the held row order: top row first, as PNG
    // wants it; nothing is turned over.
    aligned_buffer pixels(static_cast<std::size_t>(width) * height);
    uint8_t* to = reinterpret_cast<uint8_t*>(pixels.data);
    for (int y = 0; y < height; ++y)
    {
        const uint8_t* from = image.scan_line(y);
        for (int x = 0; x < width; ++x, from += 4, to += 4)
        {
            to[0] = from[2];
            to[1] = from[1];
            to[2] = from[0];
            to[3] = from[3];
        }
    }
    std::vector<uint8_t> profile;
    const FIICCPROFILE* embedded = image.icc_profile_data();
    if (embedded != nullptr && embedded->data != nullptr && embedded->size > 0)
        profile.assign(static_cast<const uint8_t*>(embedded->data),
                       static_cast<const uint8_t*>(embedded->data) + embedded->size);
    // Up to 49 the encoder takes the time to build the image's own code.
    const uint32_t flags = quality > 49 ? 0 : fast_png_two_pass;
    return fast_png_encode_file(QFile::encodeName(path).toStdString(), pixels.data, static_cast<uint32_t>(width),
                                static_cast<uint32_t>(height), 4, flags, profile);
}
}  // namespace zev::detail
