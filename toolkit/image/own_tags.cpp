#include "toolkit/image/own_tags.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <utility>

#include "toolkit/core/file_read_aside.h"
#include "toolkit/core/swappable_function.h"
#include "toolkit/image/load.h"

namespace zev
{
namespace
{
// One TIFF structure (the Exif block after its "Exif\0\0", or a TIFF file),
// read with its byte order through fetch (offset, byte count, where they go;
// false when they are not there); every read outside it fails the whole.
class tiff_block
{
public:
    using fetcher = std::function<bool(uint32_t at, uint32_t count, char* into)>;
    explicit tiff_block(fetcher fetch) : fetch(std::move(fetch)) {}
    explicit tiff_block(const QByteArray& bytes)
        : fetch([bytes](uint32_t at, uint32_t count, char* into) {
              if (at > uint32_t(bytes.size()) || uint32_t(bytes.size()) - at < count)
                  return false;
              std::copy_n(bytes.constData() + at, count, into);
              return true;
          })
    {
    }

    bool start(uint32_t& first_directory)
    {
        char order[2];
        if (!fetch(0, 2, order))
            return false;
        if (order[0] == 'I' && order[1] == 'I')
            little = true;
        else if (order[0] == 'M' && order[1] == 'M')
            little = false;
        else
            return false;
        uint32_t magic = 0;
        return read(2, 2, magic) && magic == 42 && read(4, 4, first_directory);
    }

    bool read(uint32_t at, int width, uint32_t& value) const
    {
        char bytes[4];
        if (!fetch(at, uint32_t(width), bytes))
            return false;
        value = 0;
        for (int i = 0; i < width; ++i)
        {
            const uint32_t byte = uint8_t(bytes[little ? width - 1 - i : i]);
            value = (value << 8) | byte;
        }
        return true;
    }

    // The entries of the directory at the offset: tag to (type, count, the
    // place of its value or the value's offset field). Also the next
    // directory's offset.
    struct entry
    {
        uint32_t type = 0;
        uint32_t count = 0;
        uint32_t field = 0;  // where the four value bytes are
    };
    bool directory(uint32_t at, std::map<uint32_t, entry>& entries, uint32_t& next) const
    {
        uint32_t count = 0;
        if (!read(at, 2, count))
            return false;
        for (uint32_t i = 0; i < count; ++i)
        {
            const uint32_t place = at + 2 + 12 * i;
            entry e;
            uint32_t tag = 0;
            if (!read(place, 2, tag) || !read(place + 2, 2, e.type) || !read(place + 4, 4, e.count))
                return false;
            e.field = place + 8;
            entries.emplace(tag, e);
        }
        return read(at + 2 + 12 * count, 4, next);
    }

    // A SHORT or LONG of count 1.
    bool number(const entry& e, uint32_t& value) const
    {
        if (e.count != 1)
            return false;
        if (e.type == 3)
            return read(e.field, 2, value);
        if (e.type == 4)
            return read(e.field, 4, value);
        return false;
    }

    // An ASCII value, without its closing zero.
    bool text(const entry& e, QByteArray& value) const
    {
        // The texts read here are a few bytes long.
        constexpr uint32_t longest = 4096;
        if ((e.type != 2 && e.type != 7) || e.count > longest)
            return false;
        uint32_t at = e.field;
        if (e.count > 4 && !read(e.field, 4, at))
            return false;
        value.resize(int(e.count));
        if (!fetch(at, e.count, value.data()))
            return false;
        const int zero = value.indexOf('\0');
        if (zero >= 0)
            value.truncate(zero);
        return true;
    }

private:
    fetcher fetch;
    bool little = true;
};

QString orientation_text(uint32_t value)
{
    static const char* const texts[] = {"Horizontal (normal)",
                                        "Mirror horizontal",
                                        "Rotate 180",
                                        "Mirror vertical",
                                        "Mirror horizontal and rotate 270 CW",
                                        "Rotate 90 CW",
                                        "Mirror horizontal and rotate 90 CW",
                                        "Rotate 270 CW"};
    if (value >= 1 && value <= 8)
        return QString::fromLatin1(texts[value - 1]);
    return QStringLiteral("Unknown (%1)").arg(value);
}

QString colour_space_text(uint32_t value)
{
    switch (value)
    {
    case 1:
        return QStringLiteral("sRGB");
    case 2:
        return QStringLiteral("Adobe RGB");
    case 0xfffd:
        return QStringLiteral("Wide Gamut RGB");
    case 0xfffe:
        return QStringLiteral("ICC Profile");
    case 0xffff:
        return QStringLiteral("Uncalibrated");
    default:
        return QStringLiteral("Unknown (%1)").arg(value);
    }
}

QString interop_text(const QByteArray& value)
{
    if (value == "R98")
        return QStringLiteral("R98 - DCF basic file (sRGB)");
    if (value == "R03")
        return QStringLiteral("R03 - DCF option file (Adobe RGB)");
    if (value == "THM")
        return QStringLiteral("THM - DCF thumbnail file");
    return QString::fromLatin1(value);
}

// The tags of one Exif block; false when it is damaged or the answer is
// not certain.
bool exif_tags(tiff_block tiff, exif_tag_map& tags)
{
    uint32_t first = 0;
    if (!tiff.start(first))
        return false;
    std::map<uint32_t, tiff_block::entry> main_entries;
    uint32_t next = 0;
    if (!tiff.directory(first, main_entries, next))
        return false;
    uint32_t value = 0;
    if (const auto orientation = main_entries.find(0x0112); orientation != main_entries.end())
    {
        if (!tiff.number(orientation->second, value))
            return false;
        tags[QStringLiteral("Orientation")] = orientation_text(value);
    }
    else if (next != 0)
    {
        // ExifTool would name the thumbnail's orientation where the main
        // directory has none.
        std::map<uint32_t, tiff_block::entry> thumbnail;
        uint32_t after = 0;
        if (!tiff.directory(next, thumbnail, after) || thumbnail.count(0x0112) != 0)
            return false;
    }
    const auto exif = main_entries.find(0x8769);
    if (exif == main_entries.end())
        return true;
    uint32_t exif_at = 0;
    std::map<uint32_t, tiff_block::entry> exif_entries;
    if (!tiff.number(exif->second, exif_at) || !tiff.directory(exif_at, exif_entries, next))
        return false;
    if (const auto space = exif_entries.find(0xa001); space != exif_entries.end())
    {
        if (!tiff.number(space->second, value))
            return false;
        tags[QStringLiteral("ColorSpace")] = colour_space_text(value);
    }
    const auto interop = exif_entries.find(0xa005);
    if (interop == exif_entries.end())
        return true;
    uint32_t interop_at = 0;
    std::map<uint32_t, tiff_block::entry> interop_entries;
    if (!tiff.number(interop->second, interop_at) || !tiff.directory(interop_at, interop_entries, next))
        return false;
    if (const auto index = interop_entries.find(0x0001); index != interop_entries.end())
    {
        QByteArray text;
        if (!tiff.text(index->second, text))
            return false;
        tags[QStringLiteral("InteropIndex")] = interop_text(text);
    }
    return true;
}

// Where the JPEG's first scan begins (its SOS marker), or -1 when data ends
// before it or is not a JPEG's head. Each segment before it goes to visit
// (marker, payload); visit's false ends the walk with -1.
template <typename Visit>
int walk_segments(const QByteArray& data, Visit visit)
{
    if (data.size() < 4 || uint8_t(data[0]) != 0xff || uint8_t(data[1]) != 0xd8)
        return -1;
    int at = 2;
    for (;;)
    {
        if (at >= data.size() || uint8_t(data[at]) != 0xff)
            return -1;
        while (at < data.size() && uint8_t(data[at]) == 0xff)
            ++at;
        if (at >= data.size())
            return -1;
        const uint8_t marker = uint8_t(data[at]);
        ++at;
        if (marker == 0xda)
            return at - 2;
        if (marker == 0xd9)
            return -1;
        if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7))
            continue;
        if (data.size() - at < 2)
            return -1;
        const int length = (uint8_t(data[at]) << 8) | uint8_t(data[at + 1]);
        if (length < 2 || data.size() - at < length)
            return -1;
        if (!visit(marker, data.mid(at + 2, length - 2)))
            return -1;
        at += length;
    }
}

// The bytes of a file read in windows: the walks below look at many small
// parts close together (chunk headers), which one read each would make a
// round trip to the reading child each.
class file_window
{
public:
    explicit file_window(QIODevice& file) : file(file) {}

    qint64 size() const { return file.size(); }

    bool get(qint64 at, qint64 count, char* into)
    {
        if (at < 0 || count < 0 || at > size() || size() - at < count)
            return false;
        if (at < start || at + count > start + window.size())
        {
            constexpr qint64 least = 256 * 1024;
            if (!file.seek(at))
                return false;
            window = file.read(std::max(count, least));
            start = at;
            if (window.size() < count)
                return false;
        }
        std::copy_n(window.constData() + (at - start), count, into);
        return true;
    }

    QByteArray get(qint64 at, qint64 count)
    {
        QByteArray bytes(int(count), Qt::Uninitialized);
        return get(at, count, bytes.data()) ? bytes : QByteArray();
    }

    tiff_block::fetcher fetcher(qint64 offset)
    {
        return [this, offset](uint32_t at, uint32_t count, char* into) { return get(offset + at, count, into); };
    }

private:
    QIODevice& file;
    QByteArray window;
    qint64 start = 0;
};

uint32_t big_endian(const char* bytes)
{
    return (uint32_t(uint8_t(bytes[0])) << 24) | (uint32_t(uint8_t(bytes[1])) << 16) |
           (uint32_t(uint8_t(bytes[2])) << 8) | uint32_t(uint8_t(bytes[3]));
}

uint32_t little_endian(const char* bytes)
{
    return (uint32_t(uint8_t(bytes[3])) << 24) | (uint32_t(uint8_t(bytes[2])) << 16) |
           (uint32_t(uint8_t(bytes[1])) << 8) | uint32_t(uint8_t(bytes[0]));
}

// An Exif block held in a PNG's or WebP's chunk: a TIFF structure, in some
// files behind the "Exif\0\0" of a JPEG's block.
bool chunk_exif_tags(const QByteArray& payload, exif_tag_map& tags)
{
    const QByteArray jpeg_mark("Exif\0\0", 6);
    return exif_tags(tiff_block(payload.startsWith(jpeg_mark) ? payload.mid(6) : payload), tags);
}

// The largest Exif or XMP chunk looked into: a few kilobytes as a rule.
constexpr qint64 largest_tag_chunk = qint64(4) << 20;

// A PNG's tags from its chunks before its pixels: an eXIf chunk, and the
// text chunks where other writers keep Exif or XMP (which may name another
// orientation, so those cannot tell). Chunks after the pixels are not read:
// they may follow in gigabytes.
std::optional<exif_tag_map> png_own_tags(file_window& file)
{
    exif_tag_map tags;
    bool exif_seen = false;
    for (qint64 at = 8;;)
    {
        char head[8];
        if (!file.get(at, 8, head))
            return std::nullopt;
        const qint64 length = big_endian(head);
        const QByteArray type(head + 4, 4);
        if (type == "IDAT")
            return tags;
        if (type == "IEND")
            return std::nullopt;
        if (type == "eXIf")
        {
            if (exif_seen || length > largest_tag_chunk || !chunk_exif_tags(file.get(at + 8, length), tags))
                return std::nullopt;
            exif_seen = true;
        }
        else if (type == "tEXt" || type == "zTXt" || type == "iTXt")
        {
            const QByteArray keyword = file.get(at + 8, std::min<qint64>(length, 80));
            const QByteArray name = keyword.left(keyword.indexOf('\0'));
            if (name.startsWith("Raw profile type") || name == "XML:com.adobe.xmp")
                return std::nullopt;
        }
        at += 12 + length;
    }
}

// A WebP's tags from its RIFF chunks, walked up to the RIFF's own end:
// what follows it is no part of the picture.
std::optional<exif_tag_map> webp_own_tags(file_window& file)
{
    char head[12];
    if (!file.get(0, 12, head))
        return std::nullopt;
    const qint64 end = std::min<qint64>(8 + qint64(little_endian(head + 4)), file.size());
    exif_tag_map tags;
    bool exif_seen = false;
    for (qint64 at = 12; at + 8 <= end;)
    {
        char chunk[8];
        if (!file.get(at, 8, chunk))
            return std::nullopt;
        const QByteArray type(chunk, 4);
        const qint64 length = little_endian(chunk + 4);
        if (type == "EXIF")
        {
            if (exif_seen || length > largest_tag_chunk || !chunk_exif_tags(file.get(at + 8, length), tags))
                return std::nullopt;
            exif_seen = true;
        }
        else if (type == "XMP ")
        {
            if (length > largest_tag_chunk || file.get(at + 8, length).contains("Orientation"))
                return std::nullopt;
        }
        at += 8 + length + (length & 1);
    }
    return tags;
}

// The tags of a JPEG's head, read in growing pieces up to its first scan.
std::optional<exif_tag_map> jpeg_file_own_tags(QIODevice& file)
{
    // The head of a photo is small; a profile or a preview before the first
    // scan can take some megabytes.
    constexpr qint64 largest_head = qint64(16) << 20;
    QByteArray head;
    for (qint64 want = 64 * 1024; head.size() < largest_head; want *= 4)
    {
        const QByteArray more = file.read(std::min(want, largest_head) - head.size());
        head += more;
        if (walk_segments(head, [](uint8_t, const QByteArray&) { return true; }) >= 0)
            return jpeg_own_tags(head);
        if (more.isEmpty() || head.size() < 4 || uint8_t(head[0]) != 0xff || uint8_t(head[1]) != 0xd8)
            return std::nullopt;
    }
    return std::nullopt;
}

std::optional<exif_tag_map> read_own_tags_from_file(const QString& path)
{
    // The photo may lie on a share that stops answering: its head is read by
    // a child process, whose stuck read holds neither this thread's owner's
    // wait nor the program's end.
    file_read_aside file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray mark = file.read(12);
    if (mark.size() < 12)
        return std::nullopt;
    file_window window(file);
    if (mark.startsWith(QByteArray("\x89PNG\r\n\x1a\n", 8)))
        return png_own_tags(window);
    if (mark.startsWith("RIFF") && mark.mid(8, 4) == "WEBP")
        return webp_own_tags(window);
    if (mark.startsWith(QByteArray("II*\0", 4)) || mark.startsWith(QByteArray("MM\0*", 4)))
    {
        exif_tag_map tags;
        if (!exif_tags(tiff_block(window.fetcher(0)), tags))
            return std::nullopt;
        return tags;
    }
    if (!file.seek(0))
        return std::nullopt;
    return jpeg_file_own_tags(file);
}

swappable_function<own_tags_reader> reader;
}  // namespace

std::optional<exif_tag_map> jpeg_own_tags(const QByteArray& data)
{
    exif_tag_map tags;
    bool exif_seen = false;
    const int scan = walk_segments(data, [&tags, &exif_seen](uint8_t marker, const QByteArray& payload) {
        if (marker != 0xe1)
            return true;
        if (payload.startsWith(QByteArray("Exif\0\0", 6)))
        {
            if (exif_seen)
                return false;
            exif_seen = true;
            return exif_tags(tiff_block(payload.mid(6)), tags);
        }
        // XMP (or anything else in an APP1 block) that names an orientation
        // may be what ExifTool answers.
        return !payload.contains("Orientation");
    });
    if (scan < 0)
        return std::nullopt;
    return tags;
}

std::optional<exif_tag_map> read_own_tags(const QString& path)
{
    const own_tags_reader replaced = reader.get();
    return replaced ? replaced(path) : read_own_tags_from_file(path);
}

own_tags_reader set_own_tags_reader(own_tags_reader next)
{
    return reader.exchange(std::move(next));
}

bool tags_name_adobe_rgb(const exif_tag_map& tags)
{
    const auto colour_space = tags.find(QStringLiteral("ColorSpace"));
    const auto interop_index = tags.find(QStringLiteral("InteropIndex"));
    return colour_space != tags.end() && colour_space->second == QLatin1String("Uncalibrated") &&
           interop_index != tags.end() && interop_index->second.left(3) == QLatin1String("R03");
}

bool tags_decide_alike(const exif_tag_map& a, const exif_tag_map& b)
{
    const auto orientation = [](const exif_tag_map& tags) {
        const auto found = tags.find(QStringLiteral("Orientation"));
        return orientation_code(found == tags.end() ? QString() : found->second);
    };
    return orientation(a) == orientation(b) && tags_name_adobe_rgb(a) == tags_name_adobe_rgb(b);
}
}  // namespace zev
