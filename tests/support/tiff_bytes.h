// TIFF files put together entry by entry, for files no encoder writes: a
// page without a width, entries of unexpected types or counts, BigTIFF, and
// strips or values that claim more than the file holds.
#pragma once

#include <cstdint>
#include <vector>

#include <QByteArray>

namespace test_support
{
// A value as the little-endian bytes TIFF stores ("II" files).
QByteArray tiff_number(uint64_t value, int bytes);

// One directory entry; value holds all its values' bytes. With offset_at
// set, the value is not written: the entry points there instead (for
// values that claim bytes the file does not hold).
struct tiff_entry
{
    uint16_t tag = 0;
    uint16_t type = 0;
    uint64_t count = 0;
    QByteArray value;
    uint64_t offset_at = 0;
};

// Entries of one value: SHORT (3), LONG (4) and LONG8 (16).
tiff_entry tiff_short(uint16_t tag, uint16_t value);
tiff_entry tiff_long(uint16_t tag, uint32_t value);
tiff_entry tiff_long8(uint16_t tag, uint64_t value);

// The entries of an uncompressed page of one strip at strip_at: 8-bit grey
// (samples 1) or RGB (samples 3), in tag order. For BigTIFF the strip's
// place and length are LONG8.
std::vector<tiff_entry> tiff_strip_page(uint32_t width, uint32_t height, int samples, uint64_t strip_at,
                                        uint64_t strip_bytes, bool big = false);
// The entries with the tag's entry replaced (or added, in tag order), or
// removed when replacement is null.
std::vector<tiff_entry> tiff_with(std::vector<tiff_entry> entries, uint16_t tag, const tiff_entry* replacement);

// An old-style JPEG page (compression 6) of one strip that says where its
// pixels are only by its JPEG stream's place and length, without StripOffsets.
std::vector<tiff_entry> tiff_old_jpeg_page(uint32_t width, uint32_t height, uint64_t stream_at,
                                           uint64_t stream_bytes);

// A planar page of 8-bit samples in strips of one row each: height x
// samples strips, whose place and length lists (LONG, LONG8 for BigTIFF)
// lie one after the other at lists_at, after the directory. The file
// reaches tiff_one_row_strips_end.
std::vector<tiff_entry> tiff_one_row_strips_page(uint32_t width, uint32_t height, uint16_t samples,
                                                 uint64_t lists_at, bool big = false);
inline uint64_t tiff_one_row_strips_end(uint32_t height, uint16_t samples, uint64_t lists_at, bool big = false)
{
    return lists_at + uint64_t(height) * samples * (big ? 16 : 8);
}

// A little-endian TIFF (BigTIFF with big): its header, the pixels right
// after it (at byte 8, or 16), the first page's directory, then the values
// that do not fit in their entries.
QByteArray tiff_bytes(const std::vector<tiff_entry>& entries, const QByteArray& pixels, bool big = false);

// The same classic TIFF with an Exif directory after the page's values,
// whose exposure time and f-number lie outside its entries, at the file's end.
QByteArray tiff_bytes_with_exif(std::vector<tiff_entry> entries, const QByteArray& pixels);

// Where tiff_bytes puts the pixels.
inline uint64_t tiff_pixels_at(bool big) { return big ? 16 : 8; }
}  // namespace test_support
