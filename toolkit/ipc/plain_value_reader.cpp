/*
 * Decodes values in Qt's QDataStream layout from a byte array, building only a fixed set of
 * variant types. Every read goes through read_raw, which checks the bounds, advances the shared
 * position and refuses further reads after a failure. read_variant reads a type number and
 * dispatches on it; lists and maps recurse through read_variant_at with a depth that limits the
 * nesting. A result is assigned only once its value is complete, so a failed read leaves the
 * caller's variable as it was.
 */
#include "toolkit/ipc/plain_value_reader.h"

#include <cstring>

#include <QColor>
#include <QDataStream>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>
#include <QtEndian>

#include "toolkit/ipc/channel_format.h"

namespace zev
{
namespace
{
constexpr quint32 plain_null_length = 0xffffffffu;
constexpr int color_bytes = 11;  // colour model, alpha, red, green, blue, padding
constexpr quint16 achromatic_hue = 0xffff;
constexpr quint16 max_hue = 35999;
}  // namespace

plain_value_reader::plain_value_reader(const QByteArray& bytes) : data(bytes) {}

bool plain_value_reader::fail()
{
    // The flag is not reset here, so one failure ends the decoding; returning false lets callers
    // fail in one statement.
    has_failed = true;
    return false;
}

bool plain_value_reader::read_raw(const char*& start, int count)
{
    // Compared with the bytes left rather than by adding to position, which could overflow. With
    // 10 bytes and position 8, a request for 4 fails because 4 > 2, and position stays at 8.
    if (has_failed || count < 0 || count > data.size() - position)
        return fail();
    // Points into data without copying, so callers convert or copy the bytes.
    start = data.constData() + position;
    position += count;
    return true;
}

bool plain_value_reader::read_u8(quint8& value)
{
    const char* start = nullptr;
    if (!read_raw(start, 1))
        return false;
    value = static_cast<quint8>(*start);
    return true;
}

bool plain_value_reader::read_u16(quint16& value)
{
    const char* start = nullptr;
    if (!read_raw(start, 2))
        return false;
    // The high byte comes first: bytes 1 and 2 give 1 * 256 + 2 = 258.
    value = qFromBigEndian<quint16>(start);
    return true;
}

bool plain_value_reader::read_u32(quint32& value)
{
    const char* start = nullptr;
    if (!read_raw(start, 4))
        return false;
    value = qFromBigEndian<quint32>(start);
    return true;
}

bool plain_value_reader::read_u64(quint64& value)
{
    const char* start = nullptr;
    if (!read_raw(start, 8))
        return false;
    value = qFromBigEndian<quint64>(start);
    return true;
}

bool plain_value_reader::read_int32(qint32& number)
{
    quint32 bits = 0;
    if (!read_u32(bits))
        return false;
    // Keeps the bit pattern, so 0xfffffffe becomes -2.
    number = qint32(bits);
    return true;
}

bool plain_value_reader::read_string(QString& text)
{
    quint32 length = 0;
    if (!read_u32(length))
        return false;
    // Tested before the length checks, which would reject this marker: it is an odd number. A null
    // string is thus kept apart from one of length 0.
    if (length == plain_null_length) {
        text = QString();
        return true;
    }
    // Two bytes per UTF-16 code unit; an odd count cannot be a string.
    if (length % 2 != 0 || length > quint32(data.size() - position))
        return fail();
    const char* start = nullptr;
    // The result needs no check, as the length was just found to fit. The length counts bytes: 6
    // gives 3 code units.
    read_raw(start, int(length));
    text.resize(int(length / 2));
    QChar* units = text.data();
    for (int i = 0; i < text.size(); ++i)
        units[i] = QChar(qFromBigEndian<quint16>(start + 2 * i));
    return true;
}

bool plain_value_reader::read_bytes(QByteArray& bytes)
{
    quint32 length = 0;
    if (!read_u32(length))
        return false;
    if (length == plain_null_length) {
        bytes = QByteArray();
        return true;
    }
    // Compared unsigned, so a length above the int range is rejected here instead of turning
    // negative in the casts below.
    if (length > quint32(data.size() - position))
        return fail();
    const char* start = nullptr;
    read_raw(start, int(length));
    // This constructor copies the bytes, so the result does not depend on the input buffer.
    bytes = QByteArray(start, int(length));
    return true;
}

bool plain_value_reader::read_variant(QVariant& value)
{
    return read_variant_at(value, 0);
}

bool plain_value_reader::read_variant_at(QVariant& value, int depth)
{
    quint32 type = 0;
    quint8 null_flag = 0;
    // These five bytes precede each value. An Int of 7 takes nine in all: four for the type, one
    // for the flag, four for the number.
    if (!read_u32(type) || !read_u8(null_flag))
        return false;
    // The null flag only matters to the invalid type, which carries no value;
    // every other type is followed by its value, null or not.
    return read_value_of_type(type, value, depth);
}

bool plain_value_reader::read_value_of_type(quint32 type, QVariant& value, int depth)
{
    switch (type) {
    case QMetaType::UnknownType:
        value = QVariant();
        return true;
    case QMetaType::Bool: {
        quint8 flag = 0;
        if (!read_u8(flag))
            return false;
        value = QVariant(flag != 0);
        return true;
    }
    case QMetaType::Int:
    case QMetaType::UInt: {
        quint32 number = 0;
        if (!read_u32(number))
            return false;
        // The same 32 bits differ by type: 0xffffffff is -1 as Int and 4294967295 as UInt.
        value = type == QMetaType::Int ? QVariant(qint32(number)) : QVariant(number);
        return true;
    }
    case QMetaType::LongLong:
    case QMetaType::ULongLong: {
        quint64 number = 0;
        if (!read_u64(number))
            return false;
        value = type == QMetaType::LongLong ? QVariant(qlonglong(number)) : QVariant(qulonglong(number));
        return true;
    }
    case QMetaType::Double: {
        quint64 bits = 0;
        if (!read_u64(bits))
            return false;
        double number = 0;
        // Copies the bits unchanged into the double, where a cast would convert the integer's
        // numeric value: 0x3ff0000000000000 becomes 1.0.
        std::memcpy(&number, &bits, sizeof number);
        value = QVariant(number);
        return true;
    }
    case QMetaType::QString: {
        QString text;
        if (!read_string(text))
            return false;
        value = QVariant(text);
        return true;
    }
    case QMetaType::QByteArray: {
        QByteArray bytes;
        if (!read_bytes(bytes))
            return false;
        value = QVariant(bytes);
        return true;
    }
    case QMetaType::QStringList:
        return read_string_list(value);
    case QMetaType::QVariantList:
        return read_list(value, depth);
    case QMetaType::QVariantMap:
        return read_map(value, depth);
    case QMetaType::QColor:
        return read_color(value);
    default:
        // The size of an unlisted type is unknown, so it cannot be skipped to reach what follows;
        // the whole read fails.
        return fail();
    }
}

bool plain_value_reader::read_string_list(QVariant& value)
{
    quint32 count = 0;
    if (!read_u32(count))
        return false;
    // No reservation from the count: the bytes, not the peer's count, bound the list.
    QStringList list;
    // Each string takes at least its 4 length bytes, so a count of a million with 40 bytes left
    // stops after at most 10 strings.
    for (quint32 i = 0; i < count; ++i) {
        QString text;
        if (!read_string(text))
            return false;
        list.append(text);
    }
    value = QVariant(list);
    return true;
}

bool plain_value_reader::read_list(QVariant& value, int depth)
{
    // Bounds the recursion, and with it the stack. The outermost container has depth 0, so
    // max_nesting containers may lie inside one another; plain values inside the innermost are
    // still read.
    if (depth >= max_nesting)
        return fail();
    quint32 count = 0;
    if (!read_u32(count))
        return false;
    QVariantList list;
    for (quint32 i = 0; i < count; ++i) {
        QVariant item;
        if (!read_variant_at(item, depth + 1))
            return false;
        list.append(item);
    }
    value = QVariant(list);
    return true;
}

bool plain_value_reader::read_map(QVariant& value, int depth)
{
    if (depth >= max_nesting)
        return fail();
    quint32 count = 0;
    if (!read_u32(count))
        return false;
    // Entries come in any order; a key given twice keeps its last value.
    QVariantMap map;
    // An entry needs at least 9 bytes, 4 for the key's length and 5 for the item's type and flag,
    // so an inflated count soon runs out of input.
    for (quint32 i = 0; i < count; ++i) {
        QString key;
        QVariant item;
        if (!read_string(key) || !read_variant_at(item, depth + 1))
            return false;
        map.insert(key, item);
    }
    value = QVariant(map);
    return true;
}

bool plain_value_reader::read_color(QVariant& value)
{
    const char* start = nullptr;
    if (!read_raw(start, color_bytes))
        return false;
    const auto model = static_cast<qint8>(start[0]);
    // Offset 3 skips one model byte and two alpha bytes; for the hue-based models the hue stands
    // where red does otherwise. A hue of 35999 passes the check below, 36000 does not.
    const quint16 hue = qFromBigEndian<quint16>(start + 3);
    switch (model) {
    case QColor::Invalid:
        // All eleven bytes are already consumed, so the next value is read from the right place
        // even though the components are ignored.
        value = QVariant(QColor());
        return true;
    case QColor::Rgb:
    case QColor::Cmyk:
        break;
    case QColor::Hsv:
    case QColor::Hsl:
        // The conversions to RGB expect a hue in hundredths of a degree.
        if (hue > max_hue && hue != achromatic_hue)
            return fail();
        break;
    default:
        return fail();
    }
    // Eleven bytes of known layout: Qt's own colour reader allocates nothing
    // and builds nothing else.
    QDataStream stream(QByteArray::fromRawData(start, color_bytes));
    channel_format::prepare(stream);
    QColor color;
    stream >> color;
    value = QVariant(color);
    return true;
}
}  // namespace zev
