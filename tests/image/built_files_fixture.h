// Picture files put together byte by byte, for files no encoder writes as
// the test needs them: TIFF pages of chosen entries (classic or BigTIFF, one
// strip a page), Radiance and float-map pictures, PNGs whose colour profile
// inflates far or that hold many empty chunks.
#pragma once

#include <cstdint>
#include <vector>

#include <QByteArray>
#include <QtGlobal>

namespace built_files
{
// A picture of one grey in Radiance's RGBE pixels, flat (no runs).
QByteArray hdr_bytes(int width, int height);
// A portable float map of one grey, little-endian.
QByteArray pfm_bytes(int width, int height);

// The PNG with an iCCP chunk after its header whose zlib stream inflates to
// `inflated` zeros (a whole number of mebibytes), in about a thousandth of
// that; empty when zlib fails.
QByteArray png_with_inflating_profile(const QByteArray& png, qint64 inflated);
// The PNG with `count` empty private chunks between its header and its pixels.
QByteArray png_with_empty_chunks(const QByteArray& png, int count);

// A directory entry: its tag, its type (3 SHORT, 4 LONG, 16 LONG8) and values.
struct tiff_entry
{
    uint16_t tag;
    uint16_t type;
    std::vector<uint64_t> values;
};

// A little-endian TIFF, classic or BigTIFF, page by page: each page's
// directory is followed by its values that do not fit in their entries,
// then by its one strip.
class tiff_file
{
public:
    explicit tiff_file(bool big);

    // A page of the entries (its strip's place and length are added) and
    // its strip; where the strip claims more bytes than it has, the count
    // claimed (bytes the file may hold past it).
    void add_page(std::vector<tiff_entry> entries, const QByteArray& strip, uint64_t claimed_strip_bytes = 0);

    const QByteArray& bytes() const { return file; }

private:
    int offset_bytes() const { return big ? 8 : 4; }

    bool big;
    QByteArray file;
    int next_link = 0;  // where the last directory's link to the next one is
};

// The entries of an uncompressed page of one strip: 8-bit RGB, or grey.
std::vector<tiff_entry> page_entries(uint32_t width, uint32_t height, bool rgb);
// The entries without those of the tag.
std::vector<tiff_entry> without(std::vector<tiff_entry> entries, uint16_t tag);

// A classic TIFF of one page of the entries whose strip claims to reach
// byte file_size, the file's end.
QByteArray tiff_reaching_end(const std::vector<tiff_entry>& entries, qint64 file_size);
// A classic TIFF of `pages` grey pages of side x side pixels.
QByteArray tiff_pages(int pages, int side);
// A BigTIFF of one 8-bit RGB page.
QByteArray bigtiff_rgb(int width, int height);
}  // namespace built_files
