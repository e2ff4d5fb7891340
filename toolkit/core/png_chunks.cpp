/*
 * Steps through a PNG's chunks by their headers, and measures, inflates or copies what chosen
 * chunks hold. walk_png_chunks does the stepping through a read function, and for_each_png_chunk
 * wraps it for a device; the profile and pixel functions pick their chunks in a visitor.
 * Compressed data is read and inflated in blocks of at most 64 KiB, and callbacks stop it at the
 * caller's limit, so a small chunk that expands hugely is not held whole. Reading through a device
 * moves its position, so each helper seeks first.
 */
#include "toolkit/core/png_chunks.h"

#include <algorithm>

#include <QBuffer>

#include <zlib.h>

namespace zev
{
namespace
{
const QByteArray png_file_signature("\x89PNG\r\n\x1a\n", 8);
constexpr qint64 block_bytes = 64 * 1024;

// PNG numbers have their high byte first: 00 00 01 02 gives 258. The bytes are read as unsigned,
// or one of 0x80 and up would spoil the sum with its sign.
uint32_t big_endian(const char* bytes)
{
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
}

// Reads the chunk's data from position on in blocks, handing each block to
// take until it returns false or the data ends.
void read_blocks(QIODevice& device, const png_chunk& chunk, qint64 position,
                 const std::function<bool(const char*, qint64)>& take)
{
    const qint64 end = chunk.data_offset() + chunk.length;
    // A failed seek or an early end of the device returns without a word; inflate_chunk notices
    // because its stream then never reaches its end.
    if (!device.seek(position))
        return;
    QByteArray block;
    while (position < end)
    {
        block = device.read(std::min(block_bytes, end - position));
        if (block.isEmpty())
            return;
        position += block.size();
        if (!take(block.constData(), block.size()))
            return;
    }
}

// Inflates the zlib stream of the chunk from position on, handing the output
// to take in blocks; false when the stream is broken, incomplete or take
// stopped it.
bool inflate_chunk(QIODevice& device, const png_chunk& chunk, qint64 position,
                   const std::function<bool(const char*, qint64)>& take)
{
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        return false;
    QByteArray output(int(block_bytes), Qt::Uninitialized);
    bool ended = false;
    bool failed = false;
    read_blocks(device, chunk, position, [&](const char* data, qint64 size) {
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
        stream.avail_in = uInt(size);
        // One input block can fill the output buffer many times, so inflate is called until the
        // input is used up or the stream ends.
        while (stream.avail_in > 0 && !ended)
        {
            stream.next_out = reinterpret_cast<Bytef*>(output.data());
            stream.avail_out = uInt(output.size());
            const int result = inflate(&stream, Z_NO_FLUSH);
            // Z_BUF_ERROR only says that no progress was possible with the buffers given; it does
            // not mean broken data.
            if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR)
            {
                failed = true;
                return false;
            }
            const qint64 produced = output.size() - qint64(stream.avail_out);
            if (produced > 0 && !take(output.constData(), produced))
            {
                failed = true;
                return false;
            }
            ended = result == Z_STREAM_END;
            if (result == Z_BUF_ERROR && produced == 0)
                break;
        }
        // False stops the reading once the stream has ended; bytes of the chunk behind it are
        // ignored.
        return !ended;
    });
    inflateEnd(&stream);
    return ended && !failed;
}

// Where the chunk's data holds its zero-terminated keyword: the keyword, and
// the position after its terminator (0 when there is none within 80 bytes,
// the most the format allows).
QByteArray read_keyword(QIODevice& device, const png_chunk& chunk, qint64& after)
{
    // 0 can stand for "no keyword" because a chunk's data lies behind the signature and never
    // starts at 0.
    after = 0;
    if (!device.seek(chunk.data_offset()))
        return {};
    const QByteArray head = device.read(std::min<qint64>(chunk.length, 80));
    const int end = head.indexOf('\0');
    if (end < 0)
        return {};
    after = chunk.data_offset() + end + 1;
    return head.left(end);
}
}  // namespace

png_walk walk_png_chunks(const png_read_at& read, uint64_t size, const std::function<bool(const png_chunk&)>& visit)
{
    png_walk walk;
    if (read(0, 8) != png_file_signature)
        return walk;
    const auto is_letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    uint64_t offset = 8;
    for (;;)
    {
        // The chunk is filled in place in the result, so whichever way the walk stops, walk.at
        // tells where.
        png_chunk& chunk = walk.at;
        chunk = png_chunk();
        chunk.offset = qint64(offset);
        const QByteArray header = offset + 8 <= size ? read(offset, 8) : QByteArray();
        // A file that ends right after a chunk without an IEND stops here too, as a short tail.
        if (header.size() != 8)
        {
            walk.stop = png_walk_stop::short_tail;
            return walk;
        }
        chunk.length = big_endian(header.constData());
        chunk.type = header.mid(4, 4);
        if (!std::all_of(chunk.type.begin(), chunk.type.end(), is_letter))
        {
            walk.stop = png_walk_stop::no_chunk;
            return walk;
        }
        // The format allows lengths up to 2^31 - 1. Refusing a chunk that ends past size before
        // the visit lets visitors count on its data lying within the file.
        if (chunk.length > 0x7FFFFFFFu || uint64_t(chunk.end_offset()) > size)
        {
            walk.stop = png_walk_stop::overlong;
            return walk;
        }
        // The visitor is asked before the IEND test, so one that returns false on the IEND itself
        // stops the walk as "visitor", not "ended".
        if (!visit(chunk))
        {
            walk.stop = png_walk_stop::visitor;
            return walk;
        }
        if (chunk.type == "IEND")
        {
            walk.stop = png_walk_stop::ended;
            return walk;
        }
        offset = uint64_t(chunk.end_offset());
    }
}

bool for_each_png_chunk(QIODevice& device, const std::function<bool(const png_chunk&)>& visit, bool* whole)
{
    const auto read = [&device](uint64_t offset, uint64_t length) {
        return device.seek(qint64(offset)) ? device.read(qint64(length)) : QByteArray();
    };
    const png_walk walk = walk_png_chunks(read, uint64_t(std::max<qint64>(0, device.size())), visit);
    // Reaching IEND counts as whole even when the visitor stopped there. The type alone is not
    // enough: an IEND that is overlong also stands in walk.at.
    if (whole != nullptr)
        *whole = walk.at.type == "IEND" && (walk.stop == png_walk_stop::ended || walk.stop == png_walk_stop::visitor);
    // True says only that the signature was there; whole tells whether the chunks ran to their
    // end.
    return walk.stop != png_walk_stop::not_png;
}

bool is_png_text_chunk(const png_chunk& chunk)
{
    return chunk.type == "tEXt" || chunk.type == "zTXt" || chunk.type == "iTXt";
}

// Measures the text without keeping it. For compressed text the result is at most limit + 1, which
// means "more than limit"; plain text gives its real size, even above the limit.
png_text_size png_text_chunk_size(QIODevice& device, const png_chunk& chunk, uint64_t limit)
{
    png_text_size result;
    qint64 after = 0;
    result.keyword = read_keyword(device, chunk, after);
    const qint64 end = chunk.data_offset() + chunk.length;
    if (after == 0)
    {
        result.bytes = chunk.length;  // no keyword: the whole chunk counts
        return result;
    }
    bool compressed = chunk.type == "zTXt";
    qint64 text = after + (compressed ? 1 : 0);  // zTXt: the method byte
    if (chunk.type == "iTXt")
    {
        // Compression flag and method, then language and translated keyword,
        // each zero-terminated.
        device.seek(after);
        const QByteArray head = device.read(std::min<qint64>(end - after, 2 + 2 * 1024));
        // The search starts at 2 because the flag and method bytes may be 0 themselves. For 0 0
        // "en" 0 0 the language ends at 4, the translated keyword at 5, and the text starts at
        // after + 6.
        const int language_end = head.indexOf('\0', 2);
        const int translated_end = language_end < 0 ? -1 : head.indexOf('\0', language_end + 1);
        if (head.size() < 2 || translated_end < 0)
        {
            // No text can be found behind keywords of this length: the
            // chunk counts as too large.
            result.bytes = limit + 1;
            return result;
        }
        compressed = head[0] != 0;
        text = after + translated_end + 1;
    }
    if (!compressed)
    {
        result.bytes = uint64_t(std::max<qint64>(0, end - text));
        return result;
    }
    // The return value is not used: a broken stream counts with the bytes that came out before the
    // break.
    inflate_chunk(device, chunk, text, [&](const char*, qint64 size) {
        result.bytes += uint64_t(size);
        return result.bytes <= limit;
    });
    // The last block can overshoot: with a limit of 1000, a first block of 65536 bytes is brought
    // down to 1001.
    result.bytes = std::min(result.bytes, limit + 1);
    return result;
}

QByteArray png_inflated_chunk_data(QIODevice& device, const png_chunk& chunk, uint32_t skip, uint64_t limit)
{
    QByteArray content;
    if (skip > chunk.length)
        return content;
    const bool complete = inflate_chunk(device, chunk, chunk.data_offset() + skip, [&](const char* data, qint64 size) {
        // Checked before the append, so content never grows past limit.
        if (uint64_t(content.size()) + uint64_t(size) > limit)
            return false;
        content.append(data, int(size));
        return true;
    });
    // Part of a stream is never returned: a broken one and one over the limit both give an empty
    // array, as does a stream that holds nothing.
    return complete ? content : QByteArray();
}

QByteArray png_icc_profile(QIODevice& device, uint64_t limit)
{
    png_chunk profile_chunk;
    for_each_png_chunk(device, [&](const png_chunk& chunk) {
        if (chunk.type == "iCCP")
            profile_chunk = chunk;
        // The profile comes before the pixels.
        return chunk.type != "iCCP" && chunk.type != "IDAT";
    });
    if (profile_chunk.type != "iCCP")
        return {};
    qint64 after = 0;
    read_keyword(device, profile_chunk, after);
    if (after == 0)
        return {};
    // Skips the keyword, its terminator and the compression method byte: a keyword of 3 bytes
    // gives a skip of 5.
    return png_inflated_chunk_data(device, profile_chunk, uint32_t(after - profile_chunk.data_offset() + 1), limit);
}
bool png_header_size(const QByteArray& data, uint32_t& width, uint32_t& height)
{
    // Signature, then the IHDR's length and type, then its width and height.
    if (data.size() < 8 + 8 + 13 + 4 || !data.startsWith(png_file_signature))
        return false;
    if (big_endian(data.constData() + 8) != 13 || data.mid(12, 4) != "IHDR")
        return false;
    width = big_endian(data.constData() + 16);
    height = big_endian(data.constData() + 20);
    return true;
}

std::optional<png_pixel_stream> png_pixels_only(const QByteArray& data, QString& refusal)
{
    png_pixel_stream result;
    if (!png_header_size(data, result.width, result.height))
    {
        refusal = data.startsWith(png_file_signature) ? QStringLiteral("Its PNG does not begin with a header.")
                                                 : QStringLiteral("It is not a PNG.");
        return std::nullopt;
    }
    QBuffer device;
    device.setData(data);
    if (!device.open(QIODevice::ReadOnly))
    {
        refusal = QStringLiteral("It cannot be read.");
        return std::nullopt;
    }
    result.bytes.reserve(data.size());
    result.bytes.append(png_file_signature);
    bool has_pixels = false;
    bool ended = false;
    for_each_png_chunk(device, [&](const png_chunk& chunk) {
        static const QByteArray kept[] = {"IHDR", "PLTE", "tRNS", "IDAT", "IEND"};
        // Chunks are kept by a fixed list, so a type unknown here is dropped and counted.
        if (std::find(std::begin(kept), std::end(kept), chunk.type) == std::end(kept))
        {
            ++result.dropped_chunks;
            return true;
        }
        has_pixels = has_pixels || chunk.type == "IDAT";
        // Follows the latest kept chunk. The walk stops at IEND, so bytes behind it are never
        // copied, and a file cut short leaves this false.
        ended = chunk.type == "IEND";
        // Copies the chunk from its length field to its end unchanged, so its checksum stays right
        // without being computed again.
        result.bytes.append(data.constData() + chunk.offset, int(chunk.end_offset() - chunk.offset));
        return true;
    });
    if (!has_pixels || !ended)
    {
        refusal = ended ? QStringLiteral("Its PNG holds no pixels.")
                        : QStringLiteral("Its PNG ends before its last chunk.");
        return std::nullopt;
    }
    return result;
}
}  // namespace zev
