#include "tests/support/tiff_bytes.h"

#include <algorithm>

namespace test_support
{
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

std::vector<tiff_entry> tiff_with(std::vector<tiff_entry> entries, uint16_t tag, const tiff_entry* replacement)
{
    const auto at = std::find_if(entries.begin(), entries.end(), [tag](const tiff_entry& e) { return e.tag == tag; });
    if (at != entries.end())
        entries.erase(at);
    if (replacement != nullptr)
    {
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
    uint64_t directory = tiff_pixels_at(big) + uint64_t(pixels.size());
    directory += directory % 2;
    QByteArray file = big ? QByteArray("II") + tiff_number(43, 2) + tiff_number(8, 2) + tiff_number(0, 2) +
                                tiff_number(directory, 8)
                          : QByteArray("II") + tiff_number(42, 2) + tiff_number(directory, 4);
    file += pixels;
    file.resize(int(directory));
    uint64_t values_at = directory + uint64_t(count_size) + uint64_t(entries.size()) * entry_size + offset;
    QByteArray table, values;
    for (const tiff_entry& e : entries)
    {
        table += tiff_number(e.tag, 2) + tiff_number(e.type, 2) + tiff_number(e.count, big ? 8 : 4);
        if (e.offset_at != 0)
        {
            table += tiff_number(e.offset_at, offset);
        }
        else if (e.value.size() <= offset)
        {
            table += e.value + QByteArray(offset - e.value.size(), '\0');
        }
        else
        {
            table += tiff_number(values_at + uint64_t(values.size()), offset);
            values += e.value;
            if (values.size() % 2 != 0)
                values += '\0';
        }
    }
    return file + tiff_number(entries.size(), count_size) + table + tiff_number(0, offset) + values;
}
}  // namespace test_support
