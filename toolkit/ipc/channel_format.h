// What travels on the remote-control channel: Qt's data-stream format at
// version 17, big-endian, whatever Qt's own default is. A version-2 frame is
// kind (QString), id (qint32) and payload (QByteArray), back to back; a
// version-1 frame is command (QString) and argument bytes (QByteArray).
#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVariantMap>

class QDataStream;

namespace zev
{
namespace channel_format
{
// A frame larger than this cannot be one of ours: its peer is dropped,
// since the stream cannot be resynchronised after it.
constexpr qint64 max_frame_bytes = 16 * 1024 * 1024;
// The most bytes of received frames that may wait in an endpoint's queues
// (commands held back by a long operation, replies not yet delivered), over
// all connections together; a peer that sends beyond them is dropped.
constexpr qint64 max_queued_bytes = 64 * 1024 * 1024;
// The most commands that may wait in an endpoint's queue, over all
// connections together (those of a connection gone or replaced still wait,
// and count); a command sent beyond them is answered at once with a text beginning
// "ERROR: " and not run. Commands run one at a time with the window's events
// served between them, so a question sent behind a flood is answered once
// at most these have run.
constexpr int max_queued_commands = 1000;

constexpr char command_kind[] = ">";
constexpr char reply_kind[] = "<";

// Sets the channel's version and byte order on a stream.
void prepare(QDataStream& stream);

// The payloads: a command is its name and its arguments as a map variant,
// a reply is the handler's value (invalid when the handler returns none).
QByteArray command_payload(const QString& name, const QVariantMap& arguments);
QByteArray reply_payload(const QVariant& value);
QByteArray frame(const QString& kind, qint32 id, const QByteArray& payload);

// A version-1 frame: the command and the argument map, written as a variant
// into a byte array of its own.
QByteArray legacy_frame(const QString& command, const QByteArray& argument_bytes);
QByteArray legacy_argument_bytes(const QVariantMap& arguments);
}  // namespace channel_format
}  // namespace zev
