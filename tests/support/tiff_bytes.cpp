/*
 * Builds TIFF files in memory from lists of directory entries. The page functions make such a
 * list, tiff_with swaps, adds or drops one entry, and tiff_bytes lays out header, pixels,
 * directory and outlying values. Nothing checks the entries against the pixels, so a list may
 * claim what the file does not hold. Callers give strip positions themselves, taking
 * tiff_pixels_at as the start of the pixels.
 */
#include "tests/support/tiff_bytes.h"

#include <algorithm>

namespace test_support
{
// The lowest byte goes first: 300 in 2 bytes becomes 0x2c 0x01. Higher bytes that do not fit are
// dropped.
QByteArray tiff_number(uint64_t value, int bytes)
{
    QByteArray number;
    for (int i = 0; i < bytes; ++i)
        number += char(value >> (8 * i) & 0xff);
    return number;
}

tiff_entry tiff_short(uint16_t tag, uint16_t value) { return {tag, 3, 1, tiff_number(value, 2), 0}; }
tiff_entry tiff_long(uint16_t tag, uint32_t value) { return {tag, 4, 1, tiff_number(value, 4), 0}; }
tiff_entry tiff_long8(uint16_t tag, uint64_t value) { return {tag, 16, 1, tiff_number(value, 8), 0}; }

std::vector<tiff_entry> tiff_strip_page(uint32_t width, uint32_t height, int samples, uint64_t strip_at,
                                        uint64_t strip_bytes, bool big)
{
    std::vector<tiff_entry> entries = {tiff_long(256, width), tiff_long(257, height)};
    // Three SHORT depths take 6 bytes: too many for the 4-byte field of a classic entry, so
    // tiff_bytes moves them behind the directory, while the 8-byte field of BigTIFF holds them.
    if (samples == 1)
        entries.push_back(tiff_short(258, 8));
    else
        entries.push_back({258, 3, 3, tiff_number(8, 2) + tiff_number(8, 2) + tiff_number(8, 2), 0});
    entries.push_back(tiff_short(259, 1));
    entries.push_back(tiff_short(262, samples == 1 ? 1 : 2));
    entries.push_back(big ? tiff_long8(273, strip_at) : tiff_long(273, uint32_t(strip_at)));
    entries.push_back(tiff_short(277, uint16_t(samples)));
    entries.push_back(tiff_long(278, height));
    entries.push_back(big ? tiff_long8(279, strip_bytes) : tiff_long(279, uint32_t(strip_bytes)));
    return entries;
}

std::vector<tiff_entry> tiff_old_jpeg_page(uint32_t width, uint32_t height, uint64_t stream_at,
                                           uint64_t stream_bytes)
{
    return {tiff_long(256, width),
            tiff_long(257, height),
            {258, 3, 3, tiff_number(8, 2) + tiff_number(8, 2) + tiff_number(8, 2), 0},
            tiff_short(259, 6),
            tiff_short(262, 6),
            tiff_short(277, 3),
            tiff_long(278, height),
            tiff_short(284, 1),
            tiff_long(513, uint32_t(stream_at)),
            tiff_long(514, uint32_t(stream_bytes))};
}

std::vector<tiff_entry> tiff_one_row_strips_page(uint32_t width, uint32_t height, uint16_t samples,
                                                 uint64_t lists_at, bool big)
{
    // Widened before multiplying, so that a large height cannot wrap in 32 bits. A height of 100
    // with 3 samples gives 300 strips, and in a classic file two lists of 1200 bytes each.
    const uint64_t strips = uint64_t(height) * samples;
    const uint16_t type = big ? 16 : 4;
    // The strip place 8 and length 1 merely fill the entries; both are replaced below by lists.
    std::vector<tiff_entry> page = tiff_strip_page(width, height, 1, 8, 1, big);
    const tiff_entry changed[] = {tiff_short(277, samples),
                                  tiff_long(278, 1),
                                  tiff_short(284, 2),
                                  {273, type, strips, {}, lists_at},
                                  {279, type, strips, {}, lists_at + strips * (big ? 8 : 4)}};
    for (const tiff_entry& e : changed)
        page = tiff_with(page, e.tag, &e);
    return page;
}

std::vector<tiff_entry> tiff_with(std::vector<tiff_entry> entries, uint16_t tag, const tiff_entry* replacement)
{
    const auto at = std::find_if(entries.begin(), entries.end(), [tag](const tiff_entry& e) { return e.tag == tag; });
    if (at != entries.end())
        entries.erase(at);
    if (replacement != nullptr)
    {
        // The position is found by the tag argument, so the replacement should carry the same tag.
        // It goes before the first larger tag, or at the end, which keeps the order only if the
        // list was already sorted.
        const auto before = std::find_if(entries.begin(), entries.end(),
                                         [tag](const tiff_entry& e) { return e.tag > tag; });
        entries.insert(before, *replacement);
    }
    return entries;
}

QByteArray tiff_bytes(const std::vector<tiff_entry>& entries, const QByteArray& pixels, bool big)
{
    const int offset = big ? 8 : 4;
    const int entry_size = big ? 20 : 12;
    const int count_size = big ? 8 : 2;
    // The directory must start at an even byte: 5 pixel bytes in a classic file end at 13, so it
    // starts at 14.
    uint64_t directory = tiff_pixels_at(big) + uint64_t(pixels.size());
    directory += directory % 2;
    QByteArray file = big ? QByteArray("II") + tiff_number(43, 2) + tiff_number(8, 2) + tiff_number(0, 2) +
                                tiff_number(directory, 8)
                          : QByteArray("II") + tiff_number(42, 2) + tiff_number(directory, 4);
    file += pixels;
    file.resize(int(directory));
    // The first byte after the directory: its count, its entries and the offset of the next
    // directory. With 8 classic entries at 14 that is 14 + 2 + 96 + 4 = 116.
    uint64_t values_at = directory + uint64_t(count_size) + uint64_t(entries.size()) * entry_size + offset;
    QByteArray table, values;
    for (const tiff_entry& e : entries)
    {
        table += tiff_number(e.tag, 2) + tiff_number(e.type, 2) + tiff_number(e.count, big ? 8 : 4);
        // Zero means no offset was set, so an entry cannot be made to point at byte 0 this way.
        if (e.offset_at != 0)
        {
            table += tiff_number(e.offset_at, offset);
        }
        else if (e.value.size() <= offset)
        {
            // Short values sit at the start of the field with zeros after them: a SHORT of 8 is
            // stored as 08 00 00 00.
            table += e.value + QByteArray(offset - e.value.size(), '\0');
        }
        else
        {
            table += tiff_number(values_at + uint64_t(values.size()), offset);
            values += e.value;
            // Padding to an even length keeps the next value's offset even too.
            if (values.size() % 2 != 0)
                values += '\0';
        }
    }
    // The zero offset after the entries says that no further directory follows.
    return file + tiff_number(entries.size(), count_size) + table + tiff_number(0, offset) + values;
}

QByteArray tiff_bytes_with_exif(std::vector<tiff_entry> entries, const QByteArray& pixels)
{
    // The directory's place does not change the file's length.
    const tiff_entry placeholder = tiff_long(34665, 0);
    // A first pass measures the file with the pointer entry already in it, as that entry adds 12
    // bytes. The length is where the Exif directory will start.
    const uint64_t exif_at = uint64_t(tiff_bytes(tiff_with(entries, 34665, &placeholder), pixels).size());
    const tiff_entry exif = tiff_long(34665, uint32_t(exif_at));
    // The Exif directory takes 30 bytes: count, two entries, next offset. For one at 200, the
    // exposure time lies at 230 and the f-number 8 bytes on, at 238.
    const uint64_t values_at = exif_at + 2 + 2 * 12 + 4;
    const auto rational_entry = [](uint16_t tag, uint64_t at) {
        return tiff_number(tag, 2) + tiff_number(5, 2) + tiff_number(1, 4) + tiff_number(at, 4);
    };
    // Each rational is a numerator and a denominator of 4 bytes: 1/100 for the exposure time and
    // 28/10, or 2.8, for the f-number.
    return tiff_bytes(tiff_with(entries, 34665, &exif), pixels) + tiff_number(2, 2) +
           rational_entry(33434, values_at) + rational_entry(33437, values_at + 8) + tiff_number(0, 4) +
           tiff_number(1, 4) + tiff_number(100, 4) + tiff_number(28, 4) + tiff_number(10, 4);
}
}  // namespace test_support
