// A TIFF file's header and directories (classic or BigTIFF), read where
// they lie: the numbers of an entry, and its lists of values (strip and
// tile places and lengths) a block at a time, so that a list of millions
// of values costs a block, never the list.
#pragma once

#include <cstdint>
#include <optional>

#include <QByteArray>

#include "toolkit/image/picture_layout.h"

namespace zev
{
// Sums and products of the numbers a file claims, the largest number where
// they would overflow.
inline uint64_t sum_or_top(uint64_t a, uint64_t b)
{
    uint64_t sum = 0;
    return __builtin_add_overflow(a, b, &sum) ? UINT64_MAX : sum;
}
inline uint64_t product_or_top(uint64_t a, uint64_t b)
{
    uint64_t product = 0;
    return __builtin_mul_overflow(a, b, &product) ? UINT64_MAX : product;
}

// The bytes one value of a field type takes; 0 for a type not known.
uint64_t tiff_type_bytes(uint64_t type);
bool tiff_whole_number_type(uint64_t type);

struct tiff_directory_entry
{
    uint64_t tag = 0;
    uint64_t type = 0;
    uint64_t count = 0;
    uint64_t bytes = 0;  // of its values, at most the largest number
    bool inline_value = false;
    uint64_t value_at = 0;  // in the file
    QByteArray field;       // the entry's own value field
};

class tiff_directory_reader
{
public:
    // The reader of the file of file_size bytes that starts with `start`
    // (its first 16 bytes); none when it does not start like a TIFF. A
    // BigTIFF whose header claims offsets of another size sets unsound.
    static std::optional<tiff_directory_reader> of(const read_at& read, uint64_t file_size, const QByteArray& start,
                                                   bool& unsound);

    // The first directory's place.
    uint64_t first_directory() const { return first; }
    bool big() const { return eight_byte; }
    int offset_bytes() const { return eight_byte ? 8 : 4; }
    int count_field_bytes() const { return eight_byte ? 8 : 2; }
    uint64_t entry_bytes() const { return eight_byte ? 20 : 12; }

    // The number of count bytes at `at` in bytes, in the file's order.
    uint64_t number(const QByteArray& bytes, uint64_t at, int count) const;
    // The number of entries of the directory at `at`; none when its count
    // is not within the file.
    std::optional<uint64_t> entries_at(uint64_t at) const;
    // The end of the directory at `at` of `entries` entries, its next
    // directory's place included.
    uint64_t directory_end(uint64_t at, uint64_t entries) const;
    // The entry `index` of a directory at `directory` whose table is `table`.
    tiff_directory_entry entry(const QByteArray& table, uint64_t index, uint64_t directory) const;
    // Whether the first `count` values of the entry are whole numbers
    // within the file.
    bool readable(const tiff_directory_entry& e, uint64_t count) const;
    // The value at `at` in bytes, of an entry of this type; none when it
    // is a negative number (no place, length or size is).
    std::optional<uint64_t> value(const QByteArray& bytes, uint64_t at, uint64_t type) const;
    std::optional<uint64_t> first_value(const tiff_directory_entry& e) const;

    read_at read;
    uint64_t file_size = 0;

private:
    tiff_directory_reader() = default;
    bool little = true;
    bool eight_byte = false;
    uint64_t first = 0;
};

// The values of a list, one after the other, read a block at a time.
class tiff_list_reader
{
public:
    // The first `count` values of the entry, which the caller has found
    // readable; both must outlive the reader.
    tiff_list_reader(const tiff_directory_reader& file, const tiff_directory_entry& e, uint64_t count);

    // The next value; none past the list, at a negative value or a block
    // that cannot be read.
    std::optional<uint64_t> next();

private:
    static constexpr uint64_t block_values = 8192;
    const tiff_directory_reader& file;
    const tiff_directory_entry& e;
    const uint64_t count;
    const uint64_t size;
    QByteArray block;
    uint64_t index = 0;
    uint64_t block_start = 0;
    uint64_t block_end = 0;
};
}  // namespace zev
