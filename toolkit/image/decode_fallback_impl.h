// What FreeImage's own readers refuse or miss although the format allows it;
// used by the FreeImage load only.
#pragma once

#include <cstddef>

#include <QByteArray>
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

// Adds to a bitmap FreeImage decoded from the PNG in data what its reader of
// this build misses: the colour profile of the iCCP chunk, and the
// transparent grey of 1-, 2- and 4-bit grey pictures (FreeImage expands
// their samples to 8 bits but marks the unexpanded value transparent).
void complete_png(FIBITMAP* bitmap, const QByteArray& data);
}  // namespace zev::decode_fallback
