#include "toolkit/image/picture_file.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

#include <FreeImage.h>
#include <QFile>

#include "toolkit/core/file_read_aside.h"
#include "toolkit/core/path_aside.h"
#include "toolkit/core/regular_file.h"
#include "toolkit/image/picture_end.h"
#include "toolkit/image/picture_header.h"
#include "toolkit/image/picture_layout.h"

namespace zev
{
namespace
{
constexpr uint64_t metadata_room = picture_metadata_room;
// What one QByteArray can hold.
constexpr uint64_t largest_array = uint64_t(std::numeric_limits<int>::max()) - 64;

bool starts_like_a_picture(const QByteArray& head)
{
    FIMEMORY* memory =
        FreeImage_OpenMemory(reinterpret_cast<BYTE*>(const_cast<char*>(head.constData())), DWORD(head.size()));
    const FREE_IMAGE_FORMAT format = FreeImage_GetFileTypeFromMemory(memory, 0);
    FreeImage_CloseMemory(memory);
    return format != FIF_UNKNOWN;
}

// The layout of a PNG or TIFF file by its structure; none for other files.
std::optional<picture_layout> layout_of(QIODevice& file)
{
    const read_at read = [&file](uint64_t offset, uint64_t length) {
        if (!file.seek(qint64(offset)))
            return QByteArray();
        return file.read(qint64(std::min<uint64_t>(length, largest_array)));
    };
    const uint64_t size = uint64_t(file.size());
    for (const auto& layout_for : {png_layout, tiff_layout})
    {
        picture_layout layout = layout_for(read, size);
        if (!layout.refusal.isEmpty() || !layout.kept.empty())
            return layout;
    }
    return std::nullopt;
}

// The ranges of the file one after the other; false when they pass bound.
bool read_ranges(QIODevice& file, const std::vector<file_range>& ranges, uint64_t bound, QByteArray& bytes)
{
    uint64_t total = 0;
    for (const file_range& range : ranges)
        total += range.length;
    if (total > bound)
        return false;
    bytes.resize(int(total));
    qint64 at = 0;
    for (const file_range& range : ranges)
    {
        if (!file.seek(qint64(range.offset)))
            break;
        const qint64 got = file.read(bytes.data() + at, qint64(range.length));
        at += std::max<qint64>(got, 0);
        if (got != qint64(range.length))
            break;
    }
    bytes.truncate(int(at));
    return true;
}
}  // namespace

uint64_t max_picture_file_bytes(uint64_t pixels)
{
    uint64_t bytes = 0;
    if (__builtin_mul_overflow(pixels, uint64_t(16), &bytes) || __builtin_add_overflow(bytes, metadata_room, &bytes))
        return std::numeric_limits<uint64_t>::max();
    return bytes;
}

namespace
{
// The read of an open file; handle, its descriptor here (-1 when another
// process reads it), gives the identity and fingerprint with read.
bool read_picture_from(QIODevice& file, int handle, const QString& name, QByteArray& bytes, load_refusal& refusal,
                       picture_identity* read)
{
    const uint64_t bound = std::min(max_picture_file_bytes(max_picture_pixels.load()), largest_array);
    // A file's own size is believed when it is not 0; files that claim 0 are
    // read in pieces until they end or pass the bound.
    if (uint64_t(file.size()) > bound)
    {
        refusal = {load_error::too_large,
                   QStringLiteral("Its %1 bytes are more than a picture of the allowed size can have (%2 bytes).")
                       .arg(file.size())
                       .arg(bound)};
        return false;
    }
    // The stamps of the file these bytes come from, whatever its path leads
    // to meanwhile.
    const file_identity before = file_identity::of_descriptor(handle);
    // A PNG or TIFF is read by its structure: only what its picture uses.
    bool read_short = false;
    picture_end picture;
    std::size_t picture_length = 0;
    const std::optional<picture_layout> structure = file.size() > 0 ? layout_of(file) : std::nullopt;
    if (structure && !structure->refusal.isEmpty())
    {
        refusal = {structure->kind, structure->refusal};
        return false;
    }
    if (structure)
    {
        if (!read_ranges(file, structure->kept, bound, bytes))
        {
            refusal = {load_error::too_large,
                       QStringLiteral("It holds more bytes than a picture of the allowed size can have (%1 bytes).")
                           .arg(bound)};
            return false;
        }
        read_short = true;
    }
    else if (file.size() > 0 && !file.seek(0))
    {
        refusal = {load_error::missing, QStringLiteral("The file is missing, empty or cannot be read.")};
        return false;
    }
    // Read in pieces, up to the picture's end: a PNG, JPEG or WebP followed
    // by more bytes costs only its own. Its header, in the first pieces,
    // bounds the read too: a picture read from its start never needs more
    // bytes than its header's picture can fill at its format's own depth
    // (picture_file_needs: its rows, its format's overhead at its worst and
    // room for metadata), so a small picture in a huge file whose end is
    // never found (a file still growing, junk that walks as chunks, a format
    // without an end) is read no further than that, whatever the file's
    // size. A format whose header gives no bound is read no further than
    // the largest picture allowed at its widest depth, and refused past it.
    uint64_t needed = 0;  // what the header's picture can need; 0: not known
    uint64_t limit = bound;
    bool header_sought = true;
    const qint64 piece = file.size() > 0 ? qint64(4) << 20 : qint64(1) << 20;
    while (!structure)
    {
        if (needed > 0 && uint64_t(bytes.size()) >= needed)
        {
            bytes.truncate(int(needed));
            read_short = true;
            break;
        }
        const qint64 room = qint64(limit + 1) - bytes.size();
        if (room <= 0)
        {
            bytes.clear();
            refusal = {load_error::too_large,
                       QStringLiteral("It holds more bytes than a picture of the allowed size can have (%1 bytes).")
                           .arg(limit)};
            return false;
        }
        const qint64 wanted =
            std::min(piece, needed > 0 ? std::min<qint64>(room, qint64(needed) - bytes.size()) : room);
        const int had = bytes.size();
        qint64 got = 0;
        if (had < file.size())
        {
            bytes.resize(had + int(std::min(wanted, file.size() - had)));
            got = file.read(bytes.data() + had, bytes.size() - had);
            bytes.resize(had + int(std::max<qint64>(got, 0)));
        }
        else
        {
            // Past the size it claimed (none, or it grows meanwhile).
            const QByteArray more = file.read(wanted);
            got = more.size();
            bytes += more;
        }
        if (got <= 0)
            break;
        // A file that claims no size and does not start like a picture is
        // not read on: a /proc file behind a .jpg name would otherwise be
        // read up to the bound before any decoder looks at it.
        if (file.size() == 0 && had == 0 && !starts_like_a_picture(bytes))
        {
            bytes.clear();
            refusal = {load_error::not_a_picture,
                       QStringLiteral("It claims no size and does not start like a picture.")};
            return false;
        }
        if (header_sought)
        {
            // A JPEG's frame header follows its metadata segments: looked
            // for within the room metadata may take, and no further (the
            // bound below counts on the bytes before it fitting that room,
            // even when a read came short and ran past it).
            const picture_file_need need = picture_file_needs(
                QByteArray::fromRawData(bytes.constData(),
                                        int(std::min<uint64_t>(uint64_t(bytes.size()), metadata_room))),
                name);
            if (need.pixels > 0 || uint64_t(bytes.size()) >= metadata_room)
                header_sought = false;
            // A header that claims too many pixels is refused by the decoder
            // on its header alone: what was read holds it.
            if (need.pixels > max_picture_pixels.load())
                needed = uint64_t(bytes.size());
            else if (need.pixels > 0 && need.bytes > 0)
                needed = std::min(need.bytes, bound);
            else if (!header_sought)
                limit = std::min(bound, most_file_bytes_of_format(need.format));
            // One buffer of what the read can take: its pages are taken
            // only as they are filled.
            if (!header_sought && file.size() > bytes.size())
                bytes.reserve(int(std::min<uint64_t>(uint64_t(file.size()), needed > 0 ? needed : limit)));
        }
        picture_length = picture.look(bytes);
        if (picture_length > 0 && picture_length <= std::size_t(bytes.size()))
        {
            bytes.truncate(int(picture_length));
            break;
        }
    }
    if (bytes.capacity() > bytes.size())
        bytes.squeeze();
    if (bytes.isEmpty())
    {
        refusal = {load_error::missing, QStringLiteral("The file is missing, empty or cannot be read.")};
        return false;
    }
    if (read != nullptr)
    {
        read->file = before;
        // A picture followed by more bytes, read as far as its header's
        // pixels can need, or read by its structure without the parts its
        // decoder does not use, was not read whole: its file's fingerprint
        // comes from the file itself.
        const QString fingerprint = before.size == bytes.size()            ? fingerprint_of_bytes(bytes)
                                    : picture_length > 0 || read_short ? fingerprint_of_descriptor(handle, before.size)
                                                                       : QString();
        if (before.exists() && file_identity::of_descriptor(handle) == before)
            read->fingerprint = fingerprint;
    }
    return true;
}

bool refuse_unreadable(load_refusal& refusal)
{
    refusal = {load_error::missing, QStringLiteral("The file is missing, empty or cannot be read.")};
    return false;
}
}  // namespace

bool read_picture_file(const QString& path, QByteArray& bytes, load_refusal& refusal, picture_identity* read)
{
    bytes.clear();
    refusal = load_refusal();
    if (read != nullptr)
        *read = picture_identity();
    QFile file(path);
    if (!is_regular_file(path) || !file.open(QIODevice::ReadOnly))
        return refuse_unreadable(refusal);
    return read_picture_from(file, file.handle(), path, bytes, refusal, read);
}

bool read_picture_file_aside(const QString& path, QByteArray& bytes, load_refusal& refusal)
{
    bytes.clear();
    refusal = load_refusal();
    file_read_aside file(path, std::chrono::milliseconds(path_calls_patience()));
    if (!is_regular_file(path) || !file.open(QIODevice::ReadOnly))
        return refuse_unreadable(refusal);
    return read_picture_from(file, -1, path, bytes, refusal, nullptr);
}
}  // namespace zev
