// JPEG photos decoded by libjpeg straight into the working layout; used by
// the FreeImage load only.
#pragma once

#include <cstddef>

#include <FreeImage.h>

namespace zev::decode_jpeg
{
// A colour (YCbCr or RGB) or grey JPEG decoded into a 32-bit bitmap of blue,
// green, red and opaque alpha, top row first, over a block of the block pool
// or memory lent for it (decode_destination.h) (block), with the file's
// resolution and ICC profile: the pixels FreeImage's reader, the flip to the
// top row and the 32-bit conversion make together, in one pass and without
// the 24-bit bitmap. Null, with no block, for any other JPEG (CMYK, odd
// layouts) and for one whose decoding gave an error or a warning (a
// truncated file, say): FreeImage's reader then decodes it and words what it
// finds as it always has.
FIBITMAP* decode_upright(const unsigned char* data, std::size_t size, unsigned char*& block);
}  // namespace zev::decode_jpeg
