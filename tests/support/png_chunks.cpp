/*
 * Joins each chunk from byte strings in file order; the form without a CRC computes one and passes
 * it to the other.
 */
#include "tests/support/png_chunks.h"

#include <zlib.h>

namespace test_support
{
QByteArray png_signature()
{
    return QByteArray("\x89PNG\r\n\x1a\n", 8);
}

QByteArray png_number(uint32_t value)
{
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = char((value >> (24 - 8 * i)) & 0xFF);
    return bytes;
}

uint32_t png_crc(const QByteArray& type_and_data)
{
    return uint32_t(crc32(0L, reinterpret_cast<const Bytef*>(type_and_data.constData()), uInt(type_and_data.size())));
}

QByteArray png_chunk(const QByteArray& type, const QByteArray& data)
{
    return png_chunk(type, data, png_crc(type + data));
}

QByteArray png_chunk(const QByteArray& type, const QByteArray& data, uint32_t crc)
{
    return png_number(uint32_t(data.size())) + type + data + png_number(crc);
}
}  // namespace test_support
