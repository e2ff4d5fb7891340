// Own readers of the headers of formats whose size sits at a fixed place, so
// that the size check does not need the image library's decoders to read it,
// and a file is read no further than its picture can need.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zev
{
struct claimed_size
{
    uint64_t width = 0;
    uint64_t height = 0;
    unsigned bits_per_pixel = 32;
    // The fewest bytes a file with this header holds: exact for formats
    // stored uncompressed or at a fixed rate, by the format's greatest ratio
    // for compressed ones; 0 when the header cannot tell.
    uint64_t least_file_bytes = 0;
    // The most bytes of the file its picture can need: its headers, its rows
    // at the depth stored and the format's own overhead at its worst (an
    // incompressible picture; for text formats the most characters a value
    // takes). Room for metadata, and for what lies between the header and
    // the pixels, is not counted. 0 when the header cannot tell.
    uint64_t most_picture_bytes = 0;
};

// The size the header of a BMP, CUT, DDS, EXR, GIF, HDR, ICO, IFF, JNG, JPEG
// 2000 (codestream or JP2), JPEG XR, Koala, MNG, PCD, PCX, PFM, PNM, PSD,
// RAS, SGI, TGA, WBMP, WebP, XBM or XPM file claims (freeimage_format
// says which); false for other formats and for headers too short to tell.
bool read_fixed_header(int freeimage_format, const unsigned char* data, std::size_t size, claimed_size& claimed);

// The most bytes a pixel of the format can take in its file at the format's
// widest depth, overhead included: what bounds the read of a file whose
// header gives no size.
uint64_t most_bytes_per_pixel(int freeimage_format);
}  // namespace zev
