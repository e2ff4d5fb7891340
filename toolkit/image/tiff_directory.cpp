/*
 * Decodes the header, entries and value lists of a TIFF from numbers that are not yet known to be
 * true. A reader is made from the file's first bytes, which settle the byte order and the field
 * widths that the other methods then use. A caller asks for a directory's entry count and end,
 * reads its table itself, and has each entry decoded from that table. Places are checked against
 * the file size with sums that stop at the largest number, so an overflowing claim fails the check
 * instead of wrapping to a small one. Long lists then go through the list reader, which relies on
 * the entry having been found readable.
 */
#include "toolkit/image/tiff_directory.h"

#include <algorithm>

namespace zev
{
namespace
{
bool signed_type(uint64_t type) { return type == 6 || type == 8 || type == 9 || type == 17; }
}  // namespace

// The 0 of an unknown type makes an entry's byte total 0 as well, so entry() marks it as inline
// whatever its count.
uint64_t tiff_type_bytes(uint64_t type)
{
    switch (type)
    {
    case 1: case 2: case 6: case 7: return 1;
    case 3: case 8: return 2;
    case 4: case 9: case 11: case 13: return 4;
    case 5: case 10: case 12: case 16: case 17: case 18: return 8;
    default: return 0;
    }
}

bool tiff_whole_number_type(uint64_t type)
{
    switch (type)
    {
    case 1: case 3: case 4: case 6: case 8: case 9: case 13: case 16: case 17: case 18: return true;
    default: return false;
    }
}

std::optional<tiff_directory_reader> tiff_directory_reader::of(const read_at& read, uint64_t file_size,
                                                               const QByteArray& start, bool& unsound)
{
    // Cleared first, so that after an empty result the caller can tell a file that is no TIFF from
    // a BigTIFF with a bad header.
    unsound = false;
    if (start.size() < 8)
        return std::nullopt;
    tiff_directory_reader file;
    file.read = read;
    file.file_size = file_size;
    file.little = start.startsWith("II");
    if (!file.little && !start.startsWith("MM"))
        return std::nullopt;
    const uint64_t version = file.number(start, 2, 2);
    if (version != 42 && version != 43)
        return std::nullopt;
    file.eight_byte = version == 43;
    if (file.eight_byte && (start.size() < 16 || file.number(start, 4, 2) != 8))
    {
        unsound = true;
        return std::nullopt;
    }
    file.first = file.eight_byte ? file.number(start, 8, 8) : file.number(start, 4, 4);
    return file;
}

// bytes must hold count bytes from `at` on, which is not checked here. The bytes 2A 00 in little
// order and 00 2A in big order both give 42.
uint64_t tiff_directory_reader::number(const QByteArray& bytes, uint64_t at, int count) const
{
    uint64_t value = 0;
    for (int i = 0; i < count; ++i)
        value |= uint64_t(static_cast<unsigned char>(bytes[int(at) + i])) << (8 * (little ? i : count - 1 - i));
    return value;
}

std::optional<uint64_t> tiff_directory_reader::entries_at(uint64_t at) const
{
    if (sum_or_top(at, uint64_t(count_field_bytes())) > file_size)
        return std::nullopt;
    const QByteArray count = read(at, uint64_t(count_field_bytes()));
    if (count.size() != count_field_bytes())
        return std::nullopt;
    return number(count, 0, count_field_bytes());
}

// For a classic directory at 8 with 10 entries this is 8 + 2 + 4 + 10 * 12 = 134.
uint64_t tiff_directory_reader::directory_end(uint64_t at, uint64_t entries) const
{
    return sum_or_top(sum_or_top(at, uint64_t(count_field_bytes() + offset_bytes())),
                      product_or_top(entries, entry_bytes()));
}

tiff_directory_entry tiff_directory_reader::entry(const QByteArray& table, uint64_t index, uint64_t directory) const
{
    const uint64_t at = index * entry_bytes();
    tiff_directory_entry e;
    e.tag = number(table, at, 2);
    e.type = number(table, at + 2, 2);
    e.count = number(table, at + 4, eight_byte ? 8 : 4);
    const uint64_t field_at = at + (eight_byte ? 12 : 8);
    e.field = table.mid(int(field_at), offset_bytes());
    e.bytes = product_or_top(tiff_type_bytes(e.type), e.count);
    e.inline_value = e.bytes <= uint64_t(offset_bytes());
    // field_at counts from the table, which starts after the count field, so both are added to the
    // directory's place. In a classic file with the directory at 8, entry 1 has its field at 20 in
    // the table and 30 in the file. Two values of type 3 fit there; three take 6 bytes, and the
    // field is then their offset.
    e.value_at = e.inline_value ? directory + uint64_t(count_field_bytes()) + field_at
                                : number(table, field_at, offset_bytes());
    return e;
}

bool tiff_directory_reader::readable(const tiff_directory_entry& e, uint64_t count) const
{
    return tiff_whole_number_type(e.type) &&
           sum_or_top(e.value_at, product_or_top(std::min(e.count, count), tiff_type_bytes(e.type))) <= file_size;
}

std::optional<uint64_t> tiff_directory_reader::value(const QByteArray& bytes, uint64_t at, uint64_t type) const
{
    const uint64_t size = tiff_type_bytes(type);
    const uint64_t value = number(bytes, at, int(size));
    // The top bit of the type's own width is the sign: FF FF of type 8 has bit 15 set and gives
    // none.
    if (signed_type(type) && (value >> (size * 8 - 1)) != 0)
        return std::nullopt;
    return value;
}

std::optional<uint64_t> tiff_directory_reader::first_value(const tiff_directory_entry& e) const
{
    if (e.count == 0 || !readable(e, 1))
        return std::nullopt;
    const QByteArray bytes = e.inline_value ? e.field : read(e.value_at, tiff_type_bytes(e.type));
    if (uint64_t(bytes.size()) < tiff_type_bytes(e.type))
        return std::nullopt;
    return value(bytes, 0, e.type);
}

tiff_list_reader::tiff_list_reader(const tiff_directory_reader& file, const tiff_directory_entry& e, uint64_t count)
    : file(file), e(e), count(std::min(e.count, count)), size(tiff_type_bytes(e.type))
{
}

std::optional<uint64_t> tiff_list_reader::next()
{
    if (index >= count)
        return std::nullopt;
    // Both start at 0, so the first call loads a block too. 10000 values come as 8192 and then
    // 1808.
    if (index == block_end)
    {
        const uint64_t values = std::min(block_values, count - index);
        block = e.inline_value ? e.field.mid(int(index * size)) : file.read(e.value_at + index * size, values * size);
        if (uint64_t(block.size()) < values * size)
            return std::nullopt;
        block_start = index;
        block_end = index + values;
    }
    // The index moves on even when the value is negative and none is returned, so the next call
    // gives the value after it.
    return file.value(block, (index++ - block_start) * size, e.type);
}
}  // namespace zev
