/*
 * Turns commands, replies and frames into the bytes that go on the wire. Each builder hands a
 * small lambda to one helper, which opens a fresh stream, applies the shared version and byte
 * order, and returns the result. A payload is built first and then nested in its frame as a
 * length-prefixed byte array.
 */
#include "toolkit/ipc/channel_format.h"

#include <QDataStream>

namespace zev
{
namespace channel_format
{
void prepare(QDataStream& stream)
{
    stream.setVersion(QDataStream::Qt_5_9);
    stream.setByteOrder(QDataStream::BigEndian);
}

namespace
{
template <typename Write>
QByteArray written(Write write)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    prepare(stream);
    write(stream);
    return bytes;
}
}  // namespace

QByteArray command_payload(const QString& name, const QVariantMap& arguments)
{
    return written([&](QDataStream& stream) { stream << name << QVariant(arguments); });
}

QByteArray reply_payload(const QVariant& value)
{
    return written([&](QDataStream& stream) { stream << value; });
}

QByteArray frame(const QString& kind, qint32 id, const QByteArray& payload)
{
    return written([&](QDataStream& stream) { stream << kind << id << payload; });
}

QByteArray legacy_frame(const QString& command, const QByteArray& argument_bytes)
{
    return written([&](QDataStream& stream) { stream << command << argument_bytes; });
}

// Written as a variant, type tag included, because the receiving end decodes it with
// read_variant().
QByteArray legacy_argument_bytes(const QVariantMap& arguments)
{
    return written([&](QDataStream& stream) { stream << QVariant(arguments); });
}
}  // namespace channel_format
}  // namespace zev
