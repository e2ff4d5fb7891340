// The photo the image benchmarks load and save: 24 megapixels of smooth
// gradients with a little grain, so decoders and encoders see neither flat
// colour nor pure noise.
#pragma once

#include <cstdint>

#include <QImage>

namespace bench
{
constexpr int photo_width = 6000;
constexpr int photo_height = 4000;
constexpr double megapixels = photo_width * photo_height / 1e6;

inline QImage synthetic_photo()
{
    QImage photo(photo_width, photo_height, QImage::Format_RGB32);
    uint32_t grain = 12345;
    for (int y = 0; y < photo_height; ++y)
    {
        QRgb* row = reinterpret_cast<QRgb*>(photo.scanLine(y));
        for (int x = 0; x < photo_width; ++x)
        {
            grain = grain * 1103515245u + 12345u;
            const int noise = static_cast<int>(grain >> 28) - 8;
            row[x] = qRgb(qBound(0, x * 255 / photo_width + noise, 255), qBound(0, y * 255 / photo_height + noise, 255),
                          qBound(0, (x + y) * 255 / (photo_width + photo_height) - noise, 255));
        }
    }
    return photo;
}
}  // namespace bench
