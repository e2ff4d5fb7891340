// Own readers of the headers of formats whose size sits at a fixed place, so
// that the size check does not need the image library's decoders to read it.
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
};

// The size the header of a DDS, GIF, PCX, PNM, PSD, RAS, SGI, TGA, WBMP or WebP
// file claims (freeimage_format says which); false for other formats and for
// headers too short to tell.
bool read_fixed_header(int freeimage_format, const unsigned char* data, std::size_t size, claimed_size& claimed);
}  // namespace zev
