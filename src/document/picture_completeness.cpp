#include "src/document/picture_completeness.h"

#include <algorithm>

#include <QFile>

#include "src/document/picture_pieces.h"
#include "toolkit/core/file_read_aside.h"
#include "toolkit/core/png_chunks.h"
#include "toolkit/core/regular_file.h"
#include "toolkit/image/picture_file.h"
#include "toolkit/image/picture_header.h"

namespace vel
{
namespace
{
constexpr qint64 piece_bytes = 4096;
// The end marker is looked for this far back from the end of a JPEG.
constexpr qint64 jpeg_tail_bytes = 64 * 1024;
// Fill bytes before one marker, and segments before the first scan, that a
// JPEG may have at most; more is no JPEG being written.
constexpr int jpeg_most_fill_bytes = 4096;
constexpr int jpeg_most_segments = 65536;
// Stray bytes between two segments that a JPEG may have at most.
constexpr qint64 jpeg_most_stray_bytes = 64 * 1024;

// An end marker in the last bytes of the file, from at on.
bool end_marker_in_tail(picture_pieces& file, qint64 at)
{
    const qint64 from = std::max(at, file.size - jpeg_tail_bytes);
    const QByteArray tail = file.at(from, file.size - from);
    for (int i = 0; i + 1 < tail.size(); ++i)
        if (uchar(tail[i]) == 0xFF && uchar(tail[i + 1]) == 0xD9)
            return true;
    return false;
}

// Past stray bytes where a segment should begin, as decoders go past them:
// up to the next 0xFF that starts a marker. False when the file ends first
// or there are more than any writer leaves.
bool past_stray_bytes(picture_pieces& file, qint64& at)
{
    const qint64 from = at;
    while (at - from <= jpeg_most_stray_bytes)
    {
        const int here = file.byte(at);
        if (here < 0)
            return false;
        if (here == 0xFF && file.byte(at + 1) != 0x00)
            return true;
        at += here == 0xFF ? 2 : 1;
    }
    return false;
}

// Walks the segments from the start of the image, seeking over each by its
// length, up to the first scan. Its entropy-coded data holds no end marker
// (a 0xFF there is always followed by 0 or a restart marker), so an end
// marker in the last bytes after the scan's header says the file is whole.
// Stray bytes where a segment should begin (some writers leave them) are
// gone past as decoders do, and the walk goes on by the segments' lengths:
// an application segment may hold a whole small JPEG, the EXIF thumbnail,
// whose end marker is no end of the main picture.
bool jpeg_cut_short(picture_pieces& file)
{
    qint64 at = 2;
    for (int segment = 0; segment < jpeg_most_segments; ++segment)
    {
        if (file.byte(at) < 0)
            return true;
        if (file.byte(at) != 0xFF && !past_stray_bytes(file, at))
            return true;
        int fill = 0;
        while (file.byte(at) == 0xFF && fill++ < jpeg_most_fill_bytes)
            ++at;
        const int marker = file.byte(at++);
        if (marker < 0 || marker == 0xFF)
            return true;
        if (marker == 0xD9)
            return false;
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue;
        const QByteArray length_bytes = file.at(at, 2);
        if (length_bytes.size() != 2)
            return true;
        const qint64 length = (qint64(uchar(length_bytes[0])) << 8) | uchar(length_bytes[1]);
        if (length < 2 || at + length > file.size)
            return true;
        at += length;
        if (marker != 0xDA)
            continue;
        return !end_marker_in_tail(file, at);
    }
    return true;
}
}  // namespace

QByteArray picture_pieces::at(qint64 offset, qint64 count)
{
    if (offset < 0 || count <= 0 || offset >= size)
        return {};
    count = std::min(count, size - offset);
    if (block_offset >= 0 && offset >= block_offset && offset + count <= block_offset + block.size())
        return block.mid(int(offset - block_offset), int(count));
    if (!device.seek(offset))
        return {};
    if (count > piece_bytes)
        return device.read(count);
    block = device.read(piece_bytes);
    block_offset = offset;
    return block.left(int(count));
}

int picture_pieces::byte(qint64 offset)
{
    const QByteArray one = at(offset, 1);
    return one.isEmpty() ? -1 : uchar(one[0]);
}

bool picture_cut_short(QIODevice& device)
{
    if (device.size() <= 0)
        return false;
    picture_pieces file(device);
    const QByteArray head = file.at(0, 8);
    if (head.startsWith(QByteArray::fromHex("89504E470D0A1A0A")))
    {
        bool whole = false;
        zev::for_each_png_chunk(device, [](const zev::png_chunk&) { return true; }, &whole);
        return !whole;
    }
    if (head.startsWith(QByteArray::fromHex("FFD8FF")))
        return jpeg_cut_short(file);
    if (head.startsWith("II") || head.startsWith("MM"))
        return tiff_cut_short(file);
    return false;
}

bool picture_cut_short(const QString& path)
{
    // Only a regular file, and only one a picture of the allowed size can
    // fill: the decoder refuses a larger one itself.
    // Read by a child of its own: a share that stalls holds that child,
    // never this thread, whose end a stop would wait for.
    zev::file_read_aside file(path);
    if (!zev::is_regular_file(path) || !file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return false;
    if (uint64_t(file.size()) > zev::max_picture_file_bytes(zev::max_picture_pixels.load()))
        return false;
    return picture_cut_short(file);
}
}  // namespace vel
