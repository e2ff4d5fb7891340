// Decoders for the pictures FreeImage's own readers refuse although their
// format allows them; used by the FreeImage load only.
#pragma once

#include <cstddef>

#include <QString>

#include <FreeImage.h>

namespace zev::decode_fallback
{
// A TIFF through libtiff's RGBA reader, which knows every baseline layout
// (2-bit grey and palette pictures among them): a 32-bit bitmap kept bottom
// row first as FreeImage keeps its own, with the file's ICC profile embedded.
// Null when the bytes are no TIFF libtiff can read; refusal then says why when
// the picture is too large to be decoded at all.
FIBITMAP* decode_tiff(const unsigned char* data, std::size_t size, QString& refusal);
}  // namespace zev::decode_fallback
