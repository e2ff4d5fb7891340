#include "toolkit/image/own_tags.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <utility>


#include "toolkit/core/file_read_aside.h"
#include "toolkit/core/swappable_function.h"
#include "toolkit/image/load.h"

namespace zev
{
namespace
{
// One TIFF structure (the Exif block after its "Exif\0\0"), read with its
// byte order; every read outside it fails the whole.
class tiff_block
{
public:
    explicit tiff_block(QByteArray bytes) : data(std::move(bytes)) {}

    bool start(uint32_t& first_directory)
    {
        if (data.size() < 8)
            return false;
        if (data.startsWith("II"))
            little = true;
        else if (data.startsWith("MM"))
            little = false;
        else
            return false;
        uint32_t magic = 0;
        return read(2, 2, magic) && magic == 42 && read(4, 4, first_directory);
    }

    bool read(uint32_t at, int width, uint32_t& value) const
    {
        if (at > uint32_t(data.size()) || uint32_t(data.size()) - at < uint32_t(width))
            return false;
        value = 0;
        for (int i = 0; i < width; ++i)
        {
            const uint32_t byte = uint8_t(data[int(at) + (little ? width - 1 - i : i)]);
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
        if (e.type != 2 && e.type != 7)
            return false;
        uint32_t at = e.field;
        if (e.count > 4 && !read(e.field, 4, at))
            return false;
        if (at > uint32_t(data.size()) || uint32_t(data.size()) - at < e.count)
            return false;
        value = data.mid(int(at), int(e.count));
        const int zero = value.indexOf('\0');
        if (zero >= 0)
            value.truncate(zero);
        return true;
    }

private:
    QByteArray data;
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
bool exif_tags(const QByteArray& block, exif_tag_map& tags)
{
    tiff_block tiff(block);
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

std::optional<exif_tag_map> read_own_tags_from_file(const QString& path)
{
    // The photo may lie on a share that stops answering: its head is read by
    // a child process, whose stuck read holds neither this thread's owner's
    // wait nor the program's end.
    file_read_aside file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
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
            return exif_tags(payload.mid(6), tags);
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
