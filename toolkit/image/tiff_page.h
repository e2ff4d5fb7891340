// The first page of a TIFF file (classic or BigTIFF), read from its
// directory alone: what the decoder makes of it (its size and samples) and
// how far its pixels reach, each strip or tile no longer than the decoder
// reads of it. The decoder loads the first page only, and refuses a page
// without a width, a length or the places of its pixels (an old-style JPEG
// page of one strip may give them as its JPEG stream alone), so such a page
// is refused here too, before anything else of the file is read.
#pragma once

#include <cstdint>
#include <optional>

#include <QString>

#include "toolkit/image/picture_layout.h"

namespace zev
{
struct tiff_page
{
    // Why the decoder cannot read the page (follows "Can't load <name>. ");
    // empty when it can try. Nothing below is set when it is not empty.
    QString refusal;
    uint64_t width = 0;
    uint64_t height = 0;
    uint64_t bits_per_sample = 1;
    uint64_t samples_per_pixel = 1;
    uint64_t sample_format = 1;  // 1 unsigned, 2 signed, 3 floating point
    uint64_t compression = 1;    // 1: none
    uint64_t photometric = 1;    // 5: CMYK
    bool planar = false;         // each sample in a plane of its own
    // Of stored YCbCr pixels: the pixels across and down a block shares
    // its chroma samples with.
    uint64_t subsampling_across = 1;
    uint64_t subsampling_down = 1;
    // The end of the header, the directory and the values the decoder reads
    // with it (metadata beyond most_tiff_metadata_bytes left out).
    uint64_t structure_end = 0;
    // The furthest end of the page's strips or tiles within the file (as
    // many as its size has, each as far as the decoder reads it) and of the
    // tables its pixels need.
    uint64_t pixels_end = 0;

    uint64_t reach() const { return structure_end > pixels_end ? structure_end : pixels_end; }
};

// Out-of-line values of a page's metadata entries (texts, profiles, marks
// of other programs) are kept up to this many bytes in all; the decoder
// passes over those it cannot read.
constexpr uint64_t most_tiff_metadata_bytes = uint64_t(16) << 20;

// How far read_tiff_page walks: the page's numbers alone (its size and
// samples, and whether it says where its pixels are), or its pixels' places
// and the values it keeps too.
enum class tiff_walk
{
    numbers,
    places,
};

// The first page of the TIFF file of file_size bytes; none when the file
// does not start like a TIFF. Its strip and tile lists are read a block at
// a time, and a list that reaches past what the page's picture can need
// (tiff_reach_bound) refuses it before the list is read.
std::optional<tiff_page> read_tiff_page(const read_at& read, uint64_t file_size,
                                        tiff_walk walk = tiff_walk::places);

// The furthest byte a file with a page of this size can need to reach.
uint64_t tiff_reach_bound(const tiff_page& page);
// Why a page whose data reach byte `reach` is refused, past that bound.
QString tiff_reach_refusal(const tiff_page& page, uint64_t reach);

// The fewest bytes a file with this page holds: every row of an
// uncompressed picture; 0 for compressed pixels.
uint64_t least_tiff_file_bytes(const tiff_page& page);

// The decoded bitmap of the page as the image library gives it: its bits
// per pixel and its FREE_IMAGE_TYPE.
unsigned tiff_decoded_bits_per_pixel(const tiff_page& page);
int tiff_decoded_type(const tiff_page& page);
}  // namespace zev
