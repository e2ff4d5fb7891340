/*
 * Encodes the images as PNG first, because the directory in front of the data has to state the
 * length and position of each one. Header, entries and PNG data then follow in a single pass, with
 * the numbers written low byte first by the two put helpers.
 */
#include "icon_file.h"

#include <QBuffer>

namespace art
{
namespace
{
void put16(QByteArray& bytes, int value)
{
    bytes.append(char(value & 0xFF)).append(char((value >> 8) & 0xFF));
}

void put32(QByteArray& bytes, int value)
{
    put16(bytes, value & 0xFFFF);
    put16(bytes, (value >> 16) & 0xFFFF);
}
}  // namespace

QByteArray icon_file(const std::vector<QImage>& images)
{
    std::vector<QByteArray> encoded;
    for (const QImage& image : images)
    {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.convertToFormat(QImage::Format_ARGB32).save(&buffer, "PNG");
        encoded.push_back(png);
    }
    // Header: reserved, type 1 (icon), count; then one 16-byte entry per image.
    QByteArray bytes;
    put16(bytes, 0);
    put16(bytes, 1);
    put16(bytes, int(images.size()));
    // The first PNG starts right behind the directory: with three images at 6 + 48 = 54.
    int offset = 6 + 16 * int(images.size());
    for (std::size_t i = 0; i < images.size(); ++i)
    {
        bytes.append(char(images[i].width() >= 256 ? 0 : images[i].width()));  // 0 means 256
        bytes.append(char(images[i].height() >= 256 ? 0 : images[i].height()));
        bytes.append(char(0));  // no palette
        bytes.append(char(0));
        put16(bytes, 1);   // colour planes
        put16(bytes, 32);  // bits per pixel
        put32(bytes, encoded[i].size());
        put32(bytes, offset);
        offset += encoded[i].size();
    }
    // Must run in the order of the entries, or their offsets would point at the wrong image.
    for (const QByteArray& png : encoded)
        bytes.append(png);
    return bytes;
}
}  // namespace art
