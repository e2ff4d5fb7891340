/*
 * Cuts frames out of bytes that arrive in arbitrary pieces. Everything received goes into one
 * buffer, and next() measures the frame at its front from the two length fields before it decodes
 * anything, so an incomplete frame stays untouched until more bytes come. The consumed offset
 * marks what was already handed out, and that space is reclaimed on the next append or once the
 * buffer is used up.
 */
#include "toolkit/ipc/frame_reader.h"

#include <QIODevice>
#include <QtEndian>

#include "toolkit/ipc/plain_value_reader.h"

namespace zev
{
namespace
{
constexpr quint32 null_length = 0xffffffffu;
constexpr qint64 length_bytes = 4;
constexpr qint64 id_bytes = 4;

// QDataStream marks a null string or byte array with length 0xffffffff and writes no bytes after
// it, so the marker counts as zero.
qint64 field_bytes(quint32 length)
{
    return length == null_length ? 0 : qint64(length);
}
}  // namespace

frame_reader::frame_reader(layout frame_layout, qint64 max_frame_bytes)
    : frame_layout(frame_layout), max_frame_bytes(max_frame_bytes)
{
}

void frame_reader::take_from(QIODevice* device)
{
    if (source != device) {
        clear();
        source = device;
    }
    if (device)
        append(device->readAll());
}

void frame_reader::append(const QByteArray& bytes)
{
    if (consumed > 0) {
        buffer.remove(0, consumed);
        consumed = 0;
    }
    buffer.append(bytes);
}

void frame_reader::clear()
{
    buffer.clear();
    consumed = 0;
}

frame_reader::result frame_reader::next(frame& out)
{
    const char* start = buffer.constData() + consumed;
    const qint64 available = buffer.size() - consumed;
    if (available < length_bytes)
        return result::need_more;

    const quint32 text_length = qFromBigEndian<quint32>(start);
    if (text_length != null_length && text_length % 2 != 0)
        return result::malformed;
    // With kind ">" and an id this is 4 + 2 + 4 = 10: the payload length sits at byte 10, and a
    // 5-byte payload gives a total of 19.
    const qint64 payload_length_at =
        length_bytes + field_bytes(text_length) + (frame_layout == layout::with_id ? id_bytes : 0);
    // Checked as soon as each length is known, so that no claim beyond the
    // bound is ever waited for.
    if (payload_length_at + length_bytes > max_frame_bytes)
        return result::too_large;
    if (available < payload_length_at + length_bytes)
        return result::need_more;
    const qint64 total =
        payload_length_at + length_bytes + field_bytes(qFromBigEndian<quint32>(start + payload_length_at));
    if (total > max_frame_bytes)
        return result::too_large;
    if (available < total)
        return result::need_more;

    // The reader works on the buffer in place, without a copy, so the buffer must not change until
    // the fields are read.
    plain_value_reader reader(QByteArray::fromRawData(start, int(total)));
    out = frame();
    reader.read_string(out.text);
    if (frame_layout == layout::with_id)
        reader.read_int32(out.id);
    reader.read_bytes(out.payload);
    consumed += int(total);
    if (consumed == buffer.size())
        clear();
    return result::frame_ready;
}
}  // namespace zev
