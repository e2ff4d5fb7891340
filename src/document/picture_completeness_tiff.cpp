// Whether a TIFF ends before its picture does. A writer puts the first
// directory's place into the header only once the directory is written (or
// writes the directory first and the pixels after it), so the chain of
// directories, their values and the strips or tiles they name must all lie
// within the file. Only the header, the directories and the strip and tile
// tables are read.
#include <algorithm>
#include <set>

#include "src/document/picture_pieces.h"

namespace vel
{
namespace
{
constexpr int most_directories = 256;
// Entries of one directory; a BigTIFF may claim more, which no writer makes.
constexpr quint64 most_entries = 65535;
// Strip or tile table entries read at once.
constexpr quint64 table_block_entries = 8192;

struct tiff_layout
{
    bool little = true;
    bool big = false;  // BigTIFF: 8-byte offsets and counts
    int entry_bytes() const { return big ? 20 : 12; }
    int count_bytes() const { return big ? 8 : 2; }
    int offset_bytes() const { return big ? 8 : 4; }

    quint64 number(const QByteArray& bytes, int at, int width) const
    {
        quint64 value = 0;
        for (int i = 0; i < width; ++i)
        {
            const int index = little ? at + width - 1 - i : at + i;
            value = (value << 8) | uchar(bytes[index]);
        }
        return value;
    }
};

// The bytes one value of a field type takes; 0 for a type not known.
quint64 type_bytes(quint64 type)
{
    switch (type)
    {
    case 1: case 2: case 6: case 7:
        return 1;
    case 3: case 8:
        return 2;
    case 4: case 9: case 11: case 13:
        return 4;
    case 5: case 10: case 12: case 16: case 17: case 18:
        return 8;
    default:
        return 0;
    }
}

struct field
{
    quint64 type = 0;
    quint64 count = 0;
    quint64 value_offset = 0;  // where the values lie in the file
};

// The values of a strip or tile table, one by one.
class table_reader
{
public:
    table_reader(picture_pieces& file, const tiff_layout& layout, const field& f)
        : file(file), layout(layout), f(f), width(int(type_bytes(f.type)))
    {
    }
    bool usable() const { return width == 2 || width == 4 || width == 8; }
    // The value at index; false when it cannot be read.
    bool value(quint64 index, quint64& result)
    {
        if (index < first || index >= first + loaded)
        {
            first = index;
            loaded = std::min(table_block_entries, f.count - index);
            block = file.at(qint64(f.value_offset + index * quint64(width)), qint64(loaded) * width);
            if (quint64(block.size()) != loaded * quint64(width))
                return false;
        }
        result = layout.number(block, int((index - first) * quint64(width)), width);
        return true;
    }

private:
    picture_pieces& file;
    const tiff_layout& layout;
    const field f;
    const int width;
    QByteArray block;
    quint64 first = 0;
    quint64 loaded = 0;
};

// Whether every strip or tile the tables name lies within the file.
bool pixels_within(picture_pieces& file, const tiff_layout& layout, const field& offsets, const field& counts)
{
    if (offsets.count == 0 || offsets.count != counts.count)
        return true;  // no such layout: the decoder decides
    table_reader places(file, layout, offsets);
    table_reader sizes(file, layout, counts);
    if (!places.usable() || !sizes.usable())
        return true;
    const quint64 size = quint64(file.size);
    for (quint64 i = 0; i < offsets.count; ++i)
    {
        quint64 place = 0;
        quint64 bytes = 0;
        if (!places.value(i, place) || !sizes.value(i, bytes))
            return false;
        if (place > size || bytes > size - place)
            return false;
    }
    return true;
}
}  // namespace

bool tiff_cut_short(picture_pieces& file)
{
    const QByteArray header = file.at(0, 16);
    if (header.size() < 8)
        return false;
    tiff_layout layout;
    layout.little = header.startsWith("II");
    const quint64 magic = layout.number(header, 2, 2);
    if (magic == 43)
    {
        if (header.size() < 16 || layout.number(header, 4, 2) != 8)
            return false;
        layout.big = true;
    }
    else if (magic != 42)
        return false;
    const quint64 size = quint64(file.size);
    quint64 directory = layout.big ? layout.number(header, 8, 8) : layout.number(header, 4, 4);
    // No directory yet: the header is written again once there is one.
    if (directory == 0)
        return true;
    std::set<quint64> seen;
    for (int index = 0; index < most_directories && directory != 0; ++index)
    {
        if (!seen.insert(directory).second)
            return false;  // a loop: broken, not cut; the decoder decides
        const QByteArray count_bytes = file.at(qint64(directory), layout.count_bytes());
        if (directory >= size || count_bytes.size() != layout.count_bytes())
            return true;
        const quint64 entries = layout.number(count_bytes, 0, layout.count_bytes());
        // A directory without entries is zeros not written yet.
        if (entries == 0)
            return true;
        if (entries > most_entries)
            return false;  // not judged here
        const quint64 table_start = directory + quint64(layout.count_bytes());
        if (entries > (size - table_start) / quint64(layout.entry_bytes()))
            return true;
        const quint64 table_bytes = entries * quint64(layout.entry_bytes());
        const QByteArray table = file.at(qint64(table_start), qint64(table_bytes + quint64(layout.offset_bytes())));
        if (quint64(table.size()) != table_bytes + quint64(layout.offset_bytes()))
            return true;
        field strip_offsets, strip_counts, tile_offsets, tile_counts;
        for (quint64 e = 0; e < entries; ++e)
        {
            const int at = int(e * quint64(layout.entry_bytes()));
            const quint64 tag = layout.number(table, at, 2);
            field f;
            f.type = layout.number(table, at + 2, 2);
            f.count = layout.number(table, at + 4, layout.big ? 8 : 4);
            const int value_at = at + (layout.big ? 12 : 8);
            const quint64 width = type_bytes(f.type);
            if (width != 0 && f.count > size / width)
                return true;  // more values than the file could hold yet
            const quint64 bytes = width * f.count;
            if (bytes <= quint64(layout.offset_bytes()))
                f.value_offset = table_start + quint64(value_at);
            else
            {
                f.value_offset = layout.number(table, value_at, layout.offset_bytes());
                if (f.value_offset > size || bytes > size - f.value_offset)
                    return true;
            }
            if (tag == 273)
                strip_offsets = f;
            else if (tag == 279)
                strip_counts = f;
            else if (tag == 324)
                tile_offsets = f;
            else if (tag == 325)
                tile_counts = f;
        }
        if (!pixels_within(file, layout, strip_offsets, strip_counts) ||
            !pixels_within(file, layout, tile_offsets, tile_counts))
            return true;
        directory = layout.number(table, int(table_bytes), layout.offset_bytes());
    }
    return false;
}
}  // namespace vel
