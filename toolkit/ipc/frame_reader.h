// Cuts whole frames of the channel out of the bytes a connection delivers.
// The bytes of a frame still arriving stay buffered until its last byte is
// there; a frame that claims more than the bound, or a kind or command whose
// byte count is odd, ends the reading for good: the stream cannot be
// resynchronised, and the caller drops the connection.
#pragma once

#include <QByteArray>
#include <QPointer>
#include <QString>

#include "toolkit/ipc/channel_format.h"

class QIODevice;

namespace zev
{
class frame_reader
{
public:
    // Version-2 frames carry an id between the text and the payload.
    enum class layout { with_id, without_id };
    enum class result { frame_ready, need_more, too_large, malformed };

    struct frame
    {
        QString text;  // the kind of a version-2 frame, the command of a version-1 frame
        qint32 id = 0;
        QByteArray payload;
    };

    explicit frame_reader(layout frame_layout, qint64 max_frame_bytes = channel_format::max_frame_bytes);

    // Takes every byte the device has; bytes kept from another device
    // (a connection that has gone) are forgotten first.
    void take_from(QIODevice* device);
    void append(const QByteArray& bytes);
    // The next whole frame, if there is one.
    result next(frame& out);
    void clear();

    qint64 buffered_bytes() const { return buffer.size() - consumed; }

private:
    const layout frame_layout;
    const qint64 max_frame_bytes;
    QPointer<QIODevice> source;
    QByteArray buffer;
    int consumed = 0;
};
}  // namespace zev
