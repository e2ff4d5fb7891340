#include "apple_icon_file.h"

#include <algorithm>

#include <QBuffer>

namespace art
{
namespace
{
void put_big_endian32(QByteArray& bytes, quint32 value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.append(char((value >> shift) & 0xFF));
}

// One element: its four-letter type, its length with the 8-byte header, its data.
void put_element(QByteArray& file, const char* type, const QByteArray& data)
{
    file.append(type, 4);
    put_big_endian32(file, quint32(data.size() + 8));
    file.append(data);
}

// The run-length code of the colour planes: a control byte below 128 is
// followed by that many plus one bytes as they stand; a control byte c of 128
// and more repeats the next byte c - 125 times (3 to 130).
void put_run_length_coded(QByteArray& out, const QByteArray& plane)
{
    const int size = plane.size();
    int literal_start = 0;
    const auto flush_literals = [&](int end) {
        while (literal_start < end)
        {
            const int count = std::min(128, end - literal_start);
            out.append(char(count - 1));
            out.append(plane.constData() + literal_start, count);
            literal_start += count;
        }
    };
    int i = 0;
    while (i < size)
    {
        int run = 1;
        while (i + run < size && run < 130 && plane[i + run] == plane[i])
            ++run;
        if (run >= 3)
        {
            flush_literals(i);
            out.append(char(0x80 + run - 3));
            out.append(plane[i]);
            i += run;
            literal_start = i;
        }
        else
            i += run;
    }
    flush_literals(size);
}

// The red, green and blue planes one after another, each coded on its own,
// and the alpha plane as it stands.
void put_planes(QByteArray& file, const char* colour_type, const char* mask_type, const QImage& image)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    const int count = argb.width() * argb.height();
    QByteArray planes[4];
    for (QByteArray& plane : planes)
        plane.reserve(count);
    for (int y = 0; y < argb.height(); ++y)
    {
        const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x)
        {
            planes[0].append(char(qRed(line[x])));
            planes[1].append(char(qGreen(line[x])));
            planes[2].append(char(qBlue(line[x])));
            planes[3].append(char(qAlpha(line[x])));
        }
    }
    QByteArray colour;
    for (int channel = 0; channel < 3; ++channel)
        put_run_length_coded(colour, planes[channel]);
    put_element(file, colour_type, colour);
    put_element(file, mask_type, planes[3]);
}

QByteArray png_of(const QImage& image)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.convertToFormat(QImage::Format_ARGB32).save(&buffer, "PNG");
    return png;
}
}  // namespace

QByteArray apple_icon_file(const std::vector<QImage>& images)
{
    QByteArray body;
    for (const QImage& image : images)
    {
        if (image.width() != image.height())
            continue;
        switch (image.width())
        {
        case 16:
            put_planes(body, "is32", "s8mk", image);
            break;
        case 32:
            put_planes(body, "il32", "l8mk", image);
            break;
        case 48:
            put_planes(body, "ih32", "h8mk", image);
            break;
        case 64:
            put_element(body, "icp6", png_of(image));
            break;
        case 128:
            put_element(body, "ic07", png_of(image));
            break;
        case 256:
            put_element(body, "ic08", png_of(image));
            break;
        case 512:
            put_element(body, "ic09", png_of(image));
            break;
        case 1024:
            put_element(body, "ic10", png_of(image));
            break;
        default:
            break;
        }
    }
    QByteArray file("icns");
    put_big_endian32(file, quint32(body.size() + 8));
    file.append(body);
    return file;
}
}  // namespace art
