// The chunks of a PNG stream, walked without holding more than a small block
// of it: the text chunks' sizes (compressed text inflated on the way and only
// counted) and the bounded content of compressed chunks such as iCCP.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include <QByteArray>
#include <QIODevice>
#include <QString>

namespace zev
{
struct png_chunk
{
    QByteArray type;       // four letters, "IHDR", "zTXt" ...
    qint64 offset = 0;     // of the chunk's length field in the stream
    uint32_t length = 0;   // of its data
    qint64 data_offset() const { return offset + 8; }
    qint64 end_offset() const { return offset + 12 + length; }  // past its CRC
};

// Why a walk of a PNG's chunks stopped.
enum class png_walk_stop
{
    not_png,     // the stream does not start with a PNG signature
    ended,       // at a whole IEND chunk
    visitor,     // visit returned false
    short_tail,  // fewer bytes than a chunk's header follow the last chunk
    no_chunk,    // the bytes at offset are no chunk header: its type is no four letters
    overlong,    // the chunk at offset claims more bytes than the stream holds after it
};

struct png_walk
{
    png_walk_stop stop = png_walk_stop::not_png;
    // The chunk the walk stopped at (ended, visitor, no_chunk, overlong; for
    // no_chunk and overlong its length and type as the header claims them),
    // or where the missing header would start (short_tail).
    png_chunk at;
};

// The bytes of a stream at offset, at most length of them (fewer at its end).
using png_read_at = std::function<QByteArray(uint64_t offset, uint64_t length)>;

// Hands the chunks of the PNG stream of size bytes to visit, in order, up to
// IEND, the first chunk that does not fit in the stream or whose type is no
// four letters (zeros a writer has not filled yet), or until visit returns
// false; only the chunks' headers are read. Says where and why it stopped.
png_walk walk_png_chunks(const png_read_at& read, uint64_t size, const std::function<bool(const png_chunk&)>& visit);

// The same walk over device, read from its start. False when the stream is
// not a PNG. *whole, when given, tells whether the walk came to a whole IEND
// chunk.
bool for_each_png_chunk(QIODevice& device, const std::function<bool(const png_chunk&)>& visit,
                        bool* whole = nullptr);

// Whether the chunk holds text: tEXt, zTXt or iTXt.
bool is_png_text_chunk(const png_chunk& chunk);

struct png_text_size
{
    QByteArray keyword;
    uint64_t bytes = 0;  // of the text, inflated when compressed; counted up to limit + 1
};

// The keyword and the size of a text chunk's text, counting at most
// limit + 1 bytes (so a result above limit means "larger than limit").
png_text_size png_text_chunk_size(QIODevice& device, const png_chunk& chunk, uint64_t limit);

// The inflated zlib stream of a chunk that starts skip bytes into its data
// (iCCP: after the profile name and the method byte). Empty when the stream
// is broken or inflates to more than limit bytes.
QByteArray png_inflated_chunk_data(QIODevice& device, const png_chunk& chunk, uint32_t skip, uint64_t limit);

// The size a PNG's header claims, read from its first chunk, which must be
// an IHDR of 13 bytes. False when data is not a PNG (signature checked) or
// its first chunk is not such a header; nothing else is read.
bool png_header_size(const QByteArray& data, uint32_t& width, uint32_t& height);

// A PNG reduced to what its pixels need: the signature and the IHDR, PLTE,
// tRNS, IDAT and IEND chunks, copied as they stand (CRC included); every
// other chunk (text, profiles, private chunks) is dropped unread, so a
// decoder of the result holds no text however much the file carried.
struct png_pixel_stream
{
    uint32_t width = 0;
    uint32_t height = 0;
    QByteArray bytes;
    int dropped_chunks = 0;
};

// Nothing, with the sentence that follows "Can't load <name>. " in refusal,
// when data is not a PNG, does not begin with its IHDR, holds no IDAT or
// ends before its IEND.
std::optional<png_pixel_stream> png_pixels_only(const QByteArray& data, QString& refusal);

// The chunk data of an iCCP chunk: the compressed profile follows the name
// and its terminating zero and the compression method byte. The profile, at
// most limit bytes, or empty.
QByteArray png_icc_profile(QIODevice& device, uint64_t limit);
}  // namespace zev
