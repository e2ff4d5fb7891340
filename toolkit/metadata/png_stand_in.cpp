/*
 * Builds a small copy of a PNG in which one fixed chunk replaces the run of IDAT chunks, and later
 * finds that chunk again in the file written from the copy. make_png_stand_in comes first and
 * records where the run lay; once tags are written into its bytes, find_stand_in_data tells which
 * bytes the run has to replace. Both accept only a PNG whose chunks fill it to the last byte, and
 * both use the same constant chunk, which is recognised byte for byte.
 */
#include "toolkit/metadata/png_stand_in.h"

#include <cstring>
#include <vector>

#include <QBuffer>

#include "toolkit/core/fast_png.h"
#include "toolkit/core/png_chunks.h"

namespace zev
{
namespace
{
uint32_t big_endian_at(const char* p)
{
    // Plain char may be signed, and a byte of 0x80 or more would then spread its sign over the
    // higher bits. Joining single bytes also makes the result independent of the machine's byte
    // order.
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return uint32_t(u[0]) << 24 | uint32_t(u[1]) << 16 | uint32_t(u[2]) << 8 | uint32_t(u[3]);
}

void append_big_endian(QByteArray& bytes, uint32_t value)
{
    const char be[4] = {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
    bytes.append(be, 4);
}

// The stand-in's IDAT chunk: a zlib stream of nothing, whole with its CRC.
const QByteArray& stand_in_data_chunk()
{
    // Built on the first call and shared from then on, so the chunk written and the chunk searched
    // for are the same bytes.
    static const QByteArray chunk = [] {
        static const char empty_zlib_stream[] = {'\x78', '\x9c', '\x03', '\x00', '\x00', '\x00', '\x00', '\x01'};
        QByteArray bytes;
        append_big_endian(bytes, uint32_t(sizeof empty_zlib_stream));
        bytes += "IDAT";
        bytes.append(empty_zlib_stream, int(sizeof empty_zlib_stream));
        // A PNG chunk's CRC covers its type and data but not its length, so the first 4 bytes are
        // left out: 12 of the 16 bytes so far are summed, and the whole chunk comes to 20 bytes.
        append_big_endian(bytes, fast_png_crc32(bytes.constData() + 4, bytes.size() - 4));
        return bytes;
    }();
    return chunk;
}

// The chunks of a whole PNG: up to its IEND, which ends the bytes.
std::optional<std::vector<png_chunk>> whole_png_chunks(const QByteArray& png)
{
    QBuffer device;
    device.setData(png);
    if (!device.open(QIODevice::ReadOnly))
        return std::nullopt;
    std::vector<png_chunk> chunks;
    bool whole = false;
    // The order of the tests matters: chunks.back() may be read only once the walk has succeeded
    // and whole is set. The last chunk must end exactly at the end of the bytes, so anything after
    // it gives nothing.
    if (!for_each_png_chunk(
            device,
            [&](const png_chunk& chunk) {
                chunks.push_back(chunk);
                return true;
            },
            &whole) ||
        !whole || chunks.back().end_offset() != png.size())
        return std::nullopt;
    return chunks;
}

bool crc_holds(const QByteArray& png, const png_chunk& chunk)
{
    // offset is where the chunk's length field starts, so the type follows 4 bytes later and the
    // stored CRC comes right after the data. For 8 bytes of data, 12 bytes from offset + 4 are
    // summed and compared with the CRC at offset + 16.
    const char* type = png.constData() + chunk.offset + 4;
    return fast_png_crc32(type, std::size_t(chunk.length) + 4) == big_endian_at(type + 4 + chunk.length);
}

// Chunks that say nothing of the image data: text, EXIF, the time of the last change.
bool tells_nothing_of_the_data(const png_chunk& chunk)
{
    return is_png_text_chunk(chunk) || chunk.type == "eXIf" || chunk.type == "tIME";
}
}  // namespace

std::optional<png_stand_in> make_png_stand_in(const QByteArray& png)
{
    const std::optional<std::vector<png_chunk>> chunks = whole_png_chunks(png);
    if (!chunks)
        return std::nullopt;
    // -1 means that no IDAT chunk has been met; afterwards [begin, end) is the run so far.
    qint64 begin = -1, end = -1;
    for (const png_chunk& chunk : *chunks)
    {
        if (chunk.type != "IDAT")
            continue;
        // One offset and length can describe only an unbroken run: if the first chunk ends at 200,
        // the next IDAT has to start at 200.
        if (end >= 0 && chunk.offset != end)
            return std::nullopt;  // not one run
        if (!crc_holds(png, chunk))
            return std::nullopt;
        if (begin < 0)
            begin = chunk.offset;
        end = chunk.end_offset();
    }
    if (begin < 0)
        return std::nullopt;
    png_stand_in stand_in;
    stand_in.data_offset = begin;
    stand_in.data_length = end - begin;
    // The size is that of the picture without its run plus the small chunk: 1000 bytes with a run
    // of 900 reserve 120.
    stand_in.bytes.reserve(int(png.size() - stand_in.data_length + stand_in_data_chunk().size()));
    stand_in.bytes.append(png.constData(), int(begin));
    stand_in.bytes += stand_in_data_chunk();
    // Everything from the end of the run on, IEND included, is copied unchanged, so the chunks
    // around the run keep their order.
    stand_in.bytes.append(png.constData() + end, int(png.size() - end));
    return stand_in;
}

std::optional<png_data_place> find_stand_in_data(const QByteArray& tagged)
{
    const std::optional<std::vector<png_chunk>> chunks = whole_png_chunks(tagged);
    if (!chunks)
        return std::nullopt;
    const QByteArray& stand_in = stand_in_data_chunk();
    std::optional<png_data_place> place;
    for (const png_chunk& chunk : *chunks)
    {
        if (chunk.type == "IDAT")
        {
            // The sizes are compared first, so memcmp runs only over a chunk that has all the
            // bytes it reads.
            const bool is_stand_in = chunk.end_offset() - chunk.offset == stand_in.size() &&
                                     std::memcmp(tagged.constData() + chunk.offset, stand_in.constData(),
                                                 std::size_t(stand_in.size())) == 0;
            // Fails for a foreign IDAT and also for a second copy of the small chunk, as the run's
            // place would then be ambiguous.
            if (!is_stand_in || place)
                return std::nullopt;
            place = png_data_place{chunk.offset, stand_in.size()};
        }
        else if (place && chunk.type != "IEND" && !tells_nothing_of_the_data(chunk))
            return std::nullopt;
    }
    // Still empty when the file has no IDAT chunk at all.
    return place;
}
}  // namespace zev
