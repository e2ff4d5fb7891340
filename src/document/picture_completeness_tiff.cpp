// Whether a TIFF ends before its picture does. A writer puts the first
// directory's place into the header only once the directory is written (or
// writes the directory first and the pixels after it), so the chain of
// directories, their values and the strips or tiles they name must all lie
// within the file. Only the header, the directories and the strip and tile
// tables are read.
#include <optional>
#include <set>
#include <vector>

#include "src/document/picture_pieces.h"
#include "toolkit/image/tiff_directory.h"

namespace vel
{
namespace
{
constexpr int most_directories = 256;
// Entries of one directory; a BigTIFF may claim more, which no writer makes.
constexpr quint64 most_entries = 65535;

// Whether every strip or tile the tables name lies within the file.
bool pixels_within(const zev::tiff_directory_reader& file, const zev::tiff_directory_entry* offsets,
                   const zev::tiff_directory_entry* counts)
{
    if (offsets == nullptr || counts == nullptr || offsets->count == 0 || offsets->count != counts->count)
        return true;  // no such layout: the decoder decides
    const auto usable = [](quint64 type) {
        const quint64 width = zev::tiff_type_bytes(type);
        return width == 2 || width == 4 || width == 8;
    };
    if (!usable(offsets->type) || !usable(counts->type))
        return true;
    zev::tiff_list_reader places(file, *offsets, offsets->count);
    zev::tiff_list_reader sizes(file, *counts, counts->count);
    for (quint64 i = 0; i < offsets->count; ++i)
    {
        const std::optional<quint64> place = places.next();
        const std::optional<quint64> bytes = sizes.next();
        if (!place || !bytes || *place > file.file_size || *bytes > file.file_size - *place)
            return false;
    }
    return true;
}
}  // namespace

bool tiff_cut_short(picture_pieces& pieces)
{
    const zev::read_at read = [&pieces](quint64 offset, quint64 length) {
        return pieces.at(qint64(offset), qint64(length));
    };
    const quint64 size = quint64(pieces.size);
    bool unsound = false;
    const std::optional<zev::tiff_directory_reader> reader =
        zev::tiff_directory_reader::of(read, size, pieces.at(0, 16), unsound);
    if (!reader)
        return false;
    const zev::tiff_directory_reader& file = *reader;
    quint64 directory = file.first_directory();
    // No directory yet: the header is written again once there is one.
    if (directory == 0)
        return true;
    std::set<quint64> seen;
    for (int index = 0; index < most_directories && directory != 0; ++index)
    {
        if (!seen.insert(directory).second)
            return false;  // a loop: broken, not cut; the decoder decides
        const std::optional<quint64> entries = file.entries_at(directory);
        if (directory >= size || !entries)
            return true;
        // A directory without entries is zeros not written yet.
        if (*entries == 0)
            return true;
        if (*entries > most_entries)
            return false;  // not judged here
        const quint64 table_start = directory + quint64(file.count_field_bytes());
        if (*entries > (size - table_start) / file.entry_bytes())
            return true;
        const quint64 table_bytes = *entries * file.entry_bytes();
        const QByteArray table = read(table_start, table_bytes + quint64(file.offset_bytes()));
        if (quint64(table.size()) != table_bytes + quint64(file.offset_bytes()))
            return true;
        std::vector<zev::tiff_directory_entry> listed;
        listed.reserve(*entries);
        for (quint64 e = 0; e < *entries; ++e)
        {
            listed.push_back(file.entry(table, e, directory));
            const zev::tiff_directory_entry& f = listed.back();
            const quint64 width = zev::tiff_type_bytes(f.type);
            if (width != 0 && f.count > size / width)
                return true;  // more values than the file could hold yet
            if (!f.inline_value && (f.value_at > size || f.bytes > size - f.value_at))
                return true;
        }
        const auto find = [&listed](quint64 tag) -> const zev::tiff_directory_entry* {
            const zev::tiff_directory_entry* found = nullptr;
            for (const zev::tiff_directory_entry& e : listed)
                if (e.tag == tag)
                    found = &e;  // the last of a tag given twice, as before
            return found;
        };
        if (!pixels_within(file, find(273), find(279)) || !pixels_within(file, find(324), find(325)))
            return true;
        directory = file.number(table, table_bytes, file.offset_bytes());
    }
    return false;
}
}  // namespace vel
