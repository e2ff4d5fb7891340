// PNG files put together chunk by chunk, for files no encoder writes: extra
// or oversized chunks, a header that claims another size, a wrong CRC.
#pragma once

#include <cstdint>

#include <QByteArray>

namespace test_support
{
// The eight bytes every PNG starts with.
QByteArray png_signature();

// A value as the four big-endian bytes PNG stores.
QByteArray png_number(uint32_t value);

// The CRC a chunk carries over its type and data (zlib's CRC-32).
uint32_t png_crc(const QByteArray& type_and_data);

// A whole chunk: the data's length, the type, the data and their CRC.
QByteArray png_chunk(const QByteArray& type, const QByteArray& data);
// The same with the CRC given, for a chunk whose CRC is kept or wrong on purpose.
QByteArray png_chunk(const QByteArray& type, const QByteArray& data, uint32_t crc);
}  // namespace test_support
