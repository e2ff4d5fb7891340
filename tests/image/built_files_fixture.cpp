/*
 * Builds picture files in memory, mostly from raw bytes, including some whose headers claim, or
 * whose profile inflates to, far more than the file holds. The PNG helpers splice chunks into a
 * finished PNG right after its header. TIFFs go through tiff_file: each add_page appends a page
 * and patches the link before it, so bytes() is a whole chain of directories after every call.
 */
#include "tests/image/built_files_fixture.h"

#include <algorithm>

#include <QString>
#include <zlib.h>

#include "tests/support/png_chunks.h"

namespace built_files
{
namespace
{
constexpr qint64 mebibyte = qint64(1) << 20;

QByteArray little_endian(uint64_t value, int bytes)
{
    // Lowest byte first, higher bytes cut off: 43 in two bytes is 2B 00. At most eight bytes may
    // be asked for, as a longer shift of a 64-bit value is undefined.
    QByteArray out;
    for (int i = 0; i < bytes; ++i)
        out += char((value >> (8 * i)) & 0xff);
    return out;
}

int type_bytes(uint16_t type)
{
    return type == 3 ? 2 : type == 16 ? 8 : 4;
}
}  // namespace

QByteArray hdr_bytes(int width, int height)
{
    QByteArray bytes = QStringLiteral("#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y %1 +X %2\n")
                           .arg(height)
                           .arg(width)
                           .toLatin1();
    // 0.5 in each sample: mantissa 128 of 256 at exponent 0.
    for (int i = 0; i < width * height; ++i)
        bytes += QByteArray("\x80\x80\x80\x80", 4);
    return bytes;
}

QByteArray pfm_bytes(int width, int height)
{
    // A negative scale says little-endian.
    QByteArray bytes = QStringLiteral("PF\n%1 %2\n-1.0\n").arg(width).arg(height).toLatin1();
    const float half = 0.5f;
    for (int i = 0; i < width * height * 3; ++i)
        bytes.append(reinterpret_cast<const char*>(&half), sizeof half);
    return bytes;
}

QByteArray png_with_inflating_profile(const QByteArray& png, qint64 inflated)
{
    // The deflate blocks of a mebibyte of zeros, flushed whole so that they
    // end at a byte boundary and refer to nothing before them: repeated,
    // they inflate to as many mebibytes.
    z_stream stream{};
    // Window bits of -15 ask for raw deflate data without zlib's header and checksum; both are
    // added by hand below, once around all the repeated blocks.
    if (deflateInit2(&stream, 9, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        return {};
    QByteArray zeros(int(mebibyte), '\0');
    QByteArray block(int(mebibyte), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(zeros.data());
    stream.avail_in = uInt(zeros.size());
    stream.next_out = reinterpret_cast<Bytef*>(block.data());
    stream.avail_out = uInt(block.size());
    const int flushed = deflate(&stream, Z_FULL_FLUSH);
    block.truncate(block.size() - int(stream.avail_out));
    // Input left over would mean the block holds less than a mebibyte of zeros, and the checksum
    // below would not match.
    const bool whole = flushed == Z_OK && stream.avail_in == 0;
    deflateEnd(&stream);
    if (!whole)
        return {};
    // Profile name, its end, compression method 0; zlib's header.
    QByteArray profile = QByteArray("ICC Profile\0\0", 13) + "\x78\xda";
    for (qint64 made = 0; made < inflated; made += mebibyte)
        profile += block;
    // An empty stored last block, then the Adler-32 of zeros only: 1, and
    // their count modulo 65521.
    profile += QByteArray("\x01\x00\x00\xff\xff", 5);
    // For one mebibyte the count is 1048576 % 65521 = 240, so the sum is 0x00F00001. The loop
    // above adds whole mebibytes, so inflated has to be a multiple of one for the count to agree.
    profile += test_support::png_number(uint32_t((inflated % 65521) << 16) | 1u);
    // The first 33 bytes are the PNG signature (8) and the IHDR chunk (4 + 4 + 13 + 4); the
    // profile has to come before the pixel data.
    return png.left(33) + test_support::png_chunk("iCCP", profile) + png.mid(33);
}

QByteArray png_with_empty_chunks(const QByteArray& png, int count)
{
    const QByteArray empty = test_support::png_chunk("prVt", QByteArray());
    QByteArray bytes = png.left(33);
    bytes.reserve(png.size() + count * empty.size());
    for (int i = 0; i < count; ++i)
        bytes += empty;
    return bytes + png.mid(33);
}

tiff_file::tiff_file(bool big) : big(big)
{
    file = big ? QByteArray("II") + little_endian(43, 2) + little_endian(8, 2) + little_endian(0, 2)
               : QByteArray("II") + little_endian(42, 2);
    // The link to the first directory, at byte 4 in a classic file and byte 8 in a BigTIFF; its 0
    // ends the chain until add_page fills it in.
    next_link = file.size();
    file += little_endian(0, offset_bytes());
}

void tiff_file::add_page(std::vector<tiff_entry> entries, const QByteArray& strip, uint64_t claimed_strip_bytes)
{
    const uint16_t offset_type = big ? 16 : 4;
    // A placeholder for the strip's offset: being one value already, it gives the directory its
    // final size before the real place is known.
    entries.push_back({273, offset_type, {0}});
    entries.push_back({279, offset_type, {claimed_strip_bytes > 0 ? claimed_strip_bytes : uint64_t(strip.size())}});
    // TIFF directories list their entries in ascending order of tag.
    std::sort(entries.begin(), entries.end(), [](const tiff_entry& a, const tiff_entry& b) { return a.tag < b.tag; });
    if (file.size() % 2 != 0)
        file += '\0';
    const uint64_t directory = uint64_t(file.size());
    file.replace(next_link, offset_bytes(), little_endian(directory, offset_bytes()));
    const int entry_bytes = big ? 20 : 12;
    // Count, entries and link: a classic first page of ten entries starts at 8, and its table ends
    // at 8 + 2 + 120 + 4 = 134.
    const uint64_t table_end = directory + (big ? 8 : 2) + uint64_t(entries.size()) * entry_bytes + offset_bytes();
    // Where the values that do not fit in their entries go, each at an even
    // byte; the strip follows them.
    uint64_t values_at = table_end;
    // 0 marks a value kept inside its entry; no outlying value can be at 0, where the file header
    // is.
    std::vector<uint64_t> placed(entries.size(), 0);
    for (std::size_t i = 0; i < entries.size(); ++i)
    {
        const uint64_t size = uint64_t(type_bytes(entries[i].type)) * entries[i].values.size();
        if (size > uint64_t(offset_bytes()))
        {
            placed[i] = values_at;
            values_at += (size + 1) / 2 * 2;
        }
    }
    for (tiff_entry& entry : entries)
        if (entry.tag == 273)
            entry.values = {values_at};
    file += little_endian(entries.size(), big ? 8 : 2);
    QByteArray values;
    for (std::size_t i = 0; i < entries.size(); ++i)
    {
        const tiff_entry& entry = entries[i];
        file += little_endian(entry.tag, 2) + little_endian(entry.type, 2) +
                little_endian(entry.values.size(), offset_bytes());
        QByteArray value;
        for (uint64_t v : entry.values)
            value += little_endian(v, type_bytes(entry.type));
        if (placed[i] != 0)
        {
            file += little_endian(placed[i], offset_bytes());
            if (value.size() % 2 != 0)
                value += '\0';
            values += value;
        }
        else
            file += value + QByteArray(offset_bytes() - value.size(), '\0');
    }
    next_link = file.size();
    file += little_endian(0, offset_bytes());
    file += values + strip;
}

std::vector<tiff_entry> page_entries(uint32_t width, uint32_t height, bool rgb)
{
    return {
        {256, 4, {width}},
        {257, 4, {height}},
        {258, 3, rgb ? std::vector<uint64_t>{8, 8, 8} : std::vector<uint64_t>{8}},
        {259, 3, {1}},
        {262, 3, {rgb ? 2u : 1u}},
        {277, 3, {rgb ? 3u : 1u}},
        {278, 4, {height}},
        {284, 3, {1}},
    };
}

std::vector<tiff_entry> without(std::vector<tiff_entry> entries, uint16_t tag)
{
    entries.erase(std::remove_if(entries.begin(), entries.end(), [tag](const tiff_entry& e) { return e.tag == tag; }),
                  entries.end());
    return entries;
}

QByteArray tiff_reaching_end(const std::vector<tiff_entry>& entries, qint64 file_size)
{
    // The strip's place does not depend on the length it claims: found
    // with no claim, then the page is made again with it.
    tiff_file unclaimed(false);
    unclaimed.add_page(entries, QByteArray());
    tiff_file file(false);
    // With no strip bytes the unclaimed file ends where the strip would begin. For a grey page
    // from page_entries that is 134, so a file_size of 1000 claims 866 bytes, while the returned
    // file still ends at 134. file_size must lie beyond that start, and the claim has to fit the
    // entry's four bytes.
    file.add_page(entries, QByteArray(), uint64_t(file_size - unclaimed.bytes().size()));
    return file.bytes();
}

QByteArray tiff_pages(int pages, int side)
{
    tiff_file file(false);
    const QByteArray strip(side * side, char(0x80));
    // After a strip of odd length, as with side 3, the next add_page puts a zero byte so that its
    // directory starts at an even one.
    for (int i = 0; i < pages; ++i)
        file.add_page(page_entries(uint32_t(side), uint32_t(side), false), strip);
    return file.bytes();
}

QByteArray bigtiff_rgb(int width, int height)
{
    tiff_file file(true);
    file.add_page(page_entries(uint32_t(width), uint32_t(height), true), QByteArray(width * height * 3, char(0x80)));
    return file.bytes();
}
}  // namespace built_files
