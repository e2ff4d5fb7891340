#include "src/document/picture_completeness.h"

#include <QByteArray>

#include "toolkit/image/picture_file.h"

namespace vel
{
namespace
{
using bytes_view = const unsigned char*;

// Walks the markers from the start of image: each segment by its length,
// each scan's entropy-coded data up to the next marker (restart markers and
// stuffed zeros are part of the data). Whole when the end of image comes.
bool jpeg_reaches_end(bytes_view data, qint64 size)
{
    qint64 at = 2;
    while (at < size)
    {
        if (data[at] != 0xFF)
            return false;
        while (at < size && data[at] == 0xFF)
            ++at;
        if (at >= size)
            return false;
        const unsigned char marker = data[at++];
        if (marker == 0xD9)
            return true;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue;
        if (at + 2 > size)
            return false;
        const qint64 length = (qint64(data[at]) << 8) | data[at + 1];
        if (length < 2 || at + length > size)
            return false;
        at += length;
        if (marker != 0xDA)
            continue;
        // The scan's data runs to the next marker that is no restart marker.
        for (;;)
        {
            while (at < size && data[at] != 0xFF)
                ++at;
            if (at + 1 >= size)
                return false;
            const unsigned char next = data[at + 1];
            if (next == 0x00 || next == 0xFF || (next >= 0xD0 && next <= 0xD7))
            {
                at += next == 0xFF ? 1 : 2;
                continue;
            }
            break;
        }
    }
    return false;
}

bool png_reaches_end(bytes_view data, qint64 size)
{
    qint64 at = 8;
    while (at + 12 <= size)
    {
        const qint64 length = (qint64(data[at]) << 24) | (qint64(data[at + 1]) << 16) | (qint64(data[at + 2]) << 8) |
                              data[at + 3];
        if (at + 12 + length > size)
            return false;
        if (data[at + 4] == 'I' && data[at + 5] == 'E' && data[at + 6] == 'N' && data[at + 7] == 'D')
            return true;
        at += 12 + length;
    }
    return false;
}
}  // namespace

bool picture_cut_short(const QString& path)
{
    // Read as the decoder would read it: only a regular file, and never more
    // bytes than a picture of the allowed size can take.
    QByteArray bytes;
    zev::load_refusal refusal;
    if (!zev::read_picture_file(path, bytes, refusal))
        return false;
    const bool jpeg = bytes.startsWith(QByteArray::fromHex("FFD8FF"));
    const bool png = bytes.startsWith(QByteArray::fromHex("89504E470D0A1A0A"));
    if (!jpeg && !png)
        return false;
    const auto data = reinterpret_cast<bytes_view>(bytes.constData());
    return jpeg ? !jpeg_reaches_end(data, bytes.size()) : !png_reaches_end(data, bytes.size());
}
}  // namespace vel
