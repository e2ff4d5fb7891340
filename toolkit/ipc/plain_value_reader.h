// Reads the values a channel peer sends, in the data-stream format of the
// channel (version 17, big-endian), without handing the peer's bytes to Qt's
// generic type loader: only plain value types are built (invalid, bool, int,
// uint, qlonglong, qulonglong, double, QString, QByteArray, QStringList,
// QVariantList, QVariantMap and QColor), lists and maps nest to a bounded
// depth, and every length is checked against the bytes that remain.
#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

namespace zev
{
class plain_value_reader
{
public:
    // Lists and maps inside lists and maps, counted from the outermost value.
    static constexpr int max_nesting = 32;

    explicit plain_value_reader(const QByteArray& bytes);

    // Each read returns false, and leaves the reader failed, when the bytes
    // run out, a length is impossible or a value is of another type; a
    // failed reader reads nothing more.
    bool read_int32(qint32& number);
    bool read_string(QString& text);
    bool read_bytes(QByteArray& bytes);
    bool read_variant(QVariant& value);

    bool failed() const { return has_failed; }
    bool at_end() const { return position == data.size(); }

private:
    bool read_raw(const char*& start, int count);
    bool read_u8(quint8& value);
    bool read_u16(quint16& value);
    bool read_u32(quint32& value);
    bool read_u64(quint64& value);
    bool read_variant_at(QVariant& value, int depth);
    bool read_value_of_type(quint32 type, QVariant& value, int depth);
    bool read_color(QVariant& value);
    bool read_list(QVariant& value, int depth);
    bool read_map(QVariant& value, int depth);
    bool read_string_list(QVariant& value);
    bool fail();

    const QByteArray data;
    int position = 0;
    bool has_failed = false;
};
}  // namespace zev
