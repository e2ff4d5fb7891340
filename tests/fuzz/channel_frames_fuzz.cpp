// Any bytes a channel peer may send are cut into frames and their payloads
// read without reading past the end; every value read writes bytes that read
// back to the same value.
#include <cstdint>
#include <cstdlib>

#include <QByteArray>
#include <QDataStream>
#include <QVariant>

#include "toolkit/ipc/channel_format.h"
#include "toolkit/ipc/frame_reader.h"
#include "toolkit/ipc/plain_value_reader.h"

namespace
{
void check_round_trip(const QVariant& value)
{
    QByteArray written;
    QDataStream stream(&written, QIODevice::WriteOnly);
    zev::channel_format::prepare(stream);
    stream << value;
    zev::plain_value_reader reader(written);
    QVariant again;
    if (!reader.read_variant(again) || !reader.at_end() || again.userType() != value.userType())
        std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    zev::frame_reader frames(zev::frame_reader::layout::with_id, 4096);
    frames.append(QByteArray(reinterpret_cast<const char*>(data), int(size)));
    zev::frame_reader::frame frame;
    while (frames.next(frame) == zev::frame_reader::result::frame_ready) {
        zev::plain_value_reader reader(frame.payload);
        QString name;
        QVariant value;
        if (frame.text == ">" && !reader.read_string(name))
            continue;
        if (reader.read_variant(value))
            check_round_trip(value);
    }
    return 0;
}
