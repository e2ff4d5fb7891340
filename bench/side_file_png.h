// A photo-sized side file for the benches that write or read one.
#pragma once

#include <algorithm>

#include <QBuffer>
#include <QByteArray>
#include <QImage>

namespace bench
{
// A photo-sized side file as the window writes it: an untouched grey brush,
// or the brush, an AI mask and a shadow packed as red, green and blue.
inline QByteArray side_file_png(bool packed)
{
    const int width = 6000, height = 4000;
    QImage image(width, height, packed ? QImage::Format_RGB888 : QImage::Format_Grayscale8);
    if (!packed)
        image.fill(128);
    else
        for (int y = 0; y < height; ++y)
        {
            uchar* row = image.scanLine(y);
            for (int x = 0; x < width; ++x, row += 3)
            {
                const double dx = (x - width / 2.0) / (width * 0.35), dy = (y - height / 2.0) / (height * 0.3);
                const double d = dx * dx + dy * dy;
                row[0] = 128;
                row[1] = d < 1 ? 255 : d < 1.02 ? uchar(255 * (1.02 - d) / 0.02) : 0;
                row[2] = y > height * 0.7 && d > 0.9 ? uchar(std::min(255.0, (y - height * 0.7) / 4)) : 0;
            }
        }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG", 20);
    return bytes;
}
}  // namespace bench
