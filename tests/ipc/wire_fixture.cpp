/*
 * Builds and reads the channel's bytes by hand and gives tests the sockets, names and log capture
 * to use them with. Encoders nest: integers make up strings, strings and values make up variants,
 * and these fill the payload of a frame. Decoding runs the other way, from take_frame on a growing
 * buffer to decode_command or decode_reply on the payload. Endpoint names are made to fit a chosen
 * port, and anything that waits runs the event loop through wait_for.
 */
#include "wire_fixture.h"

#include <unistd.h>

#include <cstring>
#include <random>

#include <QColor>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QMutex>
#include <QTcpServer>
#include <QVariantList>
#include <QVariantMap>

#include "toolkit/ipc/ipc_v2.h"
#include "toolkit/ipc/ipc_v2_server.h"

namespace wire
{
// Shifting instead of copying memory makes the byte order the same on any host; the wider encoders
// build on this one.
QByteArray be16(quint16 value)
{
    QByteArray out;
    out.append(char(value >> 8)).append(char(value & 0xff));
    return out;
}

QByteArray be32(quint32 value)
{
    return be16(quint16(value >> 16)) + be16(quint16(value & 0xffff));
}

QByteArray be64(quint64 value)
{
    return be32(quint32(value >> 32)) + be32(quint32(value & 0xffffffffu));
}

// The length counts bytes, not characters: "ab" becomes 00 00 00 04 00 61 00 62. An empty string
// has length 0, which differs from the all-ones length of null_text().
QByteArray text(const QString& value)
{
    QByteArray out = be32(quint32(value.size() * 2));
    for (const QChar unit : value)
        out += be16(unit.unicode());
    return out;
}

QByteArray null_text()
{
    return be32(0xffffffffu);
}

QByteArray bytes(const QByteArray& value)
{
    return be32(quint32(value.size())) + value;
}

// The value is appended whatever the null flag says, so a caller can also write a flagged value
// that still has bytes.
QByteArray variant(quint32 type, const QByteArray& value, bool is_null)
{
    return be32(type) + QByteArray(1, is_null ? '\1' : '\0') + value;
}

QByteArray invalid_variant()
{
    return variant(invalid_type, {}, true);
}

QByteArray bool_variant(bool value)
{
    return variant(bool_type, QByteArray(1, value ? '\1' : '\0'));
}

QByteArray int_variant(qint32 value)
{
    return variant(int_type, be32(quint32(value)));
}

QByteArray string_variant(const QString& value)
{
    return variant(string_type, text(value));
}

QByteArray color_variant(quint16 red, quint16 green, quint16 blue, quint16 alpha)
{
    // Model 1 (RGB), then alpha, red, green, blue and padding, 16 bits each.
    return variant(color_type, QByteArray(1, '\1') + be16(alpha) + be16(red) + be16(green) + be16(blue) + be16(0));
}

// A list of pairs keeps the order and any duplicate keys, which a QVariantMap would sort and
// merge. The second of each pair must already be an encoded variant.
QByteArray map_variant(const QList<QPair<QString, QByteArray>>& entries)
{
    QByteArray value = be32(quint32(entries.size()));
    for (const auto& entry : entries)
        value += text(entry.first) + entry.second;
    return variant(map_type, value);
}

QByteArray frame(const QString& kind, qint32 id, const QByteArray& payload)
{
    return text(kind) + be32(quint32(id)) + bytes(payload);
}

QByteArray command_frame(qint32 id, const QString& name, const QByteArray& arguments_variant)
{
    return frame(">", id, text(name) + arguments_variant);
}

QByteArray reply_frame(qint32 id, const QByteArray& value_variant)
{
    return frame("<", id, value_variant);
}

namespace
{
// Reads forward through bytes it doesn't own. The position is the caller's variable, so a nested
// decode carries on where this one stopped. u32() and u16() don't check bounds: call has() first.
struct cursor
{
    const QByteArray& data;
    int& position;

    // The 64-bit count keeps a length near 4 GiB from turning negative and passing the check.
    bool has(qint64 count) const { return count >= 0 && position + count <= data.size(); }
    quint32 u32()
    {
        quint32 value = 0;
        for (int i = 0; i < 4; ++i)
            value = (value << 8) | quint8(data[position + i]);
        position += 4;
        return value;
    }
    quint16 u16()
    {
        const quint16 value = quint16((quint8(data[position]) << 8) | quint8(data[position + 1]));
        position += 2;
        return value;
    }
    std::optional<QString> string()
    {
        if (!has(4))
            return std::nullopt;
        const quint32 length = u32();
        if (length == 0xffffffffu)
            return QString();
        // Code units take two bytes each, so an odd length can't be a string.
        if (length % 2 || !has(length))
            return std::nullopt;
        QString value;
        for (quint32 i = 0; i < length / 2; ++i)
            value.append(QChar(u16()));
        return value;
    }
};
}  // namespace

// Until a whole frame is there the buffer stays untouched, so the caller can append more bytes and
// try again from the start.
std::optional<decoded_frame> take_frame(QByteArray& buffer)
{
    int position = 0;
    cursor in{buffer, position};
    decoded_frame out;
    const auto kind = in.string();
    // Eight bytes cover the id and the payload length.
    if (!kind || !in.has(8))
        return std::nullopt;
    out.kind = *kind;
    out.id = qint32(in.u32());
    const quint32 length = in.u32();
    // All ones marks a null byte array, which has no bytes after the length.
    const quint32 payload_bytes = length == 0xffffffffu ? 0 : length;
    if (!in.has(payload_bytes))
        return std::nullopt;
    out.payload = buffer.mid(position, int(payload_bytes));
    position += int(payload_bytes);
    // Position now stands behind the payload, so raw holds the whole frame with its headers; it
    // must be copied before the bytes are removed.
    out.raw = buffer.left(position);
    buffer.remove(0, position);
    return out;
}

// On success position stands just behind the value, which lets lists and maps decode their
// elements by recursion. After nullopt it may stand anywhere inside the value.
std::optional<QVariant> decode_variant(const QByteArray& bytes, int& position)
{
    cursor in{bytes, position};
    if (!in.has(5))
        return std::nullopt;
    const quint32 type = in.u32();
    ++position;  // the null flag
    switch (type) {
    case invalid_type:
        return QVariant();
    case bool_type:
        if (!in.has(1))
            return std::nullopt;
        return QVariant(bytes[position++] != 0);
    case int_type:
        if (!in.has(4))
            return std::nullopt;
        return QVariant(qint32(in.u32()));
    case double_type: {
        if (!in.has(8))
            return std::nullopt;
        const quint64 bits = (quint64(in.u32()) << 32) | in.u32();
        double value = 0;
        std::memcpy(&value, &bits, 8);
        return QVariant(value);
    }
    case string_type: {
        const auto value = in.string();
        return value ? std::optional<QVariant>(QVariant(*value)) : std::nullopt;
    }
    case list_type:
    case map_type: {
        if (!in.has(4))
            return std::nullopt;
        const quint32 count = in.u32();
        QVariantList list;
        QVariantMap map;
        // The count comes off the wire and nothing is reserved for it. Each element needs at least
        // its five header bytes, so too large a count ends in nullopt when the data runs out.
        for (quint32 i = 0; i < count; ++i) {
            QString key;
            if (type == map_type) {
                const auto read_key = in.string();
                if (!read_key)
                    return std::nullopt;
                key = *read_key;
            }
            const auto value = decode_variant(bytes, position);
            if (!value)
                return std::nullopt;
            // With a duplicate key the later value replaces the earlier one.
            if (type == map_type)
                map.insert(key, *value);
            else
                list.append(*value);
        }
        return type == map_type ? QVariant(map) : QVariant(list);
    }
    case color_type: {
        // One model byte and five 16-bit fields make 11 bytes. The length test must come first, as
        // the second half indexes the data.
        if (!in.has(11) || bytes[position] != 1)
            return std::nullopt;
        ++position;
        // Declarators are evaluated from left to right, so their order here is the wire order,
        // alpha first.
        const quint16 alpha = in.u16(), red = in.u16(), green = in.u16(), blue = in.u16();
        in.u16();
        return QVariant(QColor::fromRgba64(red, green, blue, alpha));
    }
    default:
        // An unknown type has no known length, so nothing behind it could be decoded either.
        return std::nullopt;
    }
}

std::optional<std::pair<QString, QVariant>> decode_command(const QByteArray& payload)
{
    int position = 0;
    cursor in{payload, position};
    const auto name = in.string();
    if (!name)
        return std::nullopt;
    const auto arguments = decode_variant(payload, position);
    if (!arguments)
        return std::nullopt;
    return std::make_pair(*name, *arguments);
}

std::optional<QVariant> decode_reply(const QByteArray& payload)
{
    int position = 0;
    return decode_variant(payload, position);
}

// The condition is tested before the deadline, so one that already holds succeeds without running
// any events. It may be called many times and must bear that.
bool wait_for(const std::function<bool()>& condition, int timeout_ms)
{
    const QDeadlineTimer deadline(timeout_ms);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

namespace
{
// The first port of the system's ephemeral range.
int ephemeral_start()
{
    QFile range(QStringLiteral("/proc/sys/net/ipv4/ip_local_port_range"));
    if (range.open(QIODevice::ReadOnly)) {
        bool ok = false;
        // The file holds two numbers parted by white space; simplified() makes that a single
        // space, so "32768 60999" yields 32768.
        const int first = QString::fromLatin1(range.readAll()).simplified().section(QLatin1Char(' '), 0, 0).toInt(&ok);
        if (ok && first > 8192)
            return first;
    }
    // With this start the bands are 4096 to 16383 for names bound later and 16384 to 32767 for
    // those bound at once.
    return 32768;
}

// A name whose bytes add up to the sum that gives the port.
QString name_for_port(quint16 port, int serial)
{
    const QByteArray prefix = QStringLiteral("veltrim-test-%1-%2-").arg(getpid()).arg(serial).toLatin1();
    int rest = int(port) - 1025;
    for (const char byte : prefix)
        rest -= byte;
    if (rest < 122)
        return QString();
    // Rounds up so that no added byte exceeds 122, the letter z. A rest of 1000 takes 9 letters:
    // one of 112 and eight of 111, together 1000.
    const int letters = (rest + 121) / 122;
    QByteArray name = prefix;
    for (int i = 0; i < letters; ++i)
        name.append(char(rest / letters + (i < rest % letters ? 1 : 0)));
    return QString::fromLatin1(name);
}
}  // namespace

QString name_in_band(port_band band)
{
    static int serial = 0;
    static std::mt19937 random(std::random_device{}());
    const int top = ephemeral_start();
    const int middle = top / 2;
    const int low = band == port_band::bound_later ? 4096 : middle;
    const int high = band == port_band::bound_later ? middle : top;
    const quint16 shipped = zev::ipc_v2::port_for_name(QStringLiteral("zev.veltrim.ipc"));
    for (;;) {
        // The distribution includes both limits; high - 1 keeps the middle port out of the lower
        // band.
        const auto port = quint16(std::uniform_int_distribution<int>(low, high - 1)(random));
        if (port == shipped)
            continue;
        const QString name = name_for_port(port, serial++);
        // The name counts only if the program's own mapping leads back to the drawn port.
        if (zev::ipc_v2::port_for_name(name) == port)
            return name;
    }
}

QString free_name_bound_later()
{
    return free_name_in_band(port_band::bound_later);
}

QString free_name_in_band(port_band band)
{
    for (int attempt = 0; attempt < 200; ++attempt) {
        const QString name = name_in_band(band);
        QTcpServer probe;
        // The probe closes when it leaves scope, which frees the port again for the caller. After
        // 200 failed tries the result is a null string.
        if (probe.listen(QHostAddress::LocalHost, zev::ipc_v2::port_for_name(name)))
            return name;
    }
    return QString();
}

// The server itself tries to bind, so there is no gap between finding a free port and holding it.
QString listen_on_own_name(zev::ipc_v2_server& server, bool paused)
{
    for (int attempt = 0; attempt < 200; ++attempt) {
        const QString name = name_in_band(port_band::bound_at_once);
        if (server.listen(name, paused))
            return name;
    }
    return QString();
}

QString own_local_name()
{
    static int counter = 0;
    return QStringLiteral("veltrim-test-local-%1-%2").arg(getpid()).arg(counter++);
}

test_client::~test_client()
{
    socket.abort();
}

bool test_client::connect_to(quint16 port)
{
    // The server may close the connection again before the test looks.
    bool connected = false;
    const auto connection = QObject::connect(&socket, &QTcpSocket::connected, [&] { connected = true; });
    socket.connectToHost(QHostAddress::LocalHost, port);
    wait_for([&] { return connected || socket.state() == QAbstractSocket::UnconnectedState; });
    // The lambda refers to a local variable, so it must be disconnected before the function
    // returns.
    QObject::disconnect(connection);
    return connected;
}

void test_client::write(const QByteArray& bytes)
{
    socket.write(bytes);
    socket.flush();
}

std::optional<decoded_frame> test_client::next_frame(int timeout_ms)
{
    std::optional<decoded_frame> frame;
    wait_for(
        [&] {
            // Bytes behind the first frame stay in the buffer for the next call. Parsing comes
            // before the state test, so a frame that arrived just before the connection closed is
            // still returned.
            buffer += socket.readAll();
            frame = take_frame(buffer);
            return frame.has_value() || socket.state() == QAbstractSocket::UnconnectedState;
        },
        timeout_ms);
    return frame;
}

bool test_client::wait_closed()
{
    return wait_for([this] {
        // Keeps what the server sent before closing, so received() can show it afterwards.
        buffer += socket.readAll();
        return socket.state() == QAbstractSocket::UnconnectedState;
    });
}

namespace
{
QMutex captured_mutex;
QStringList captured;
QtMessageHandler previous_handler = nullptr;

void capture_handler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    {
        // The lock ends before the previous handler runs, so a slow handler, or one that logs
        // itself, can't block on this mutex. Debug messages are recorded but not passed on.
        QMutexLocker lock(&captured_mutex);
        captured.append(message);
    }
    if (previous_handler && type != QtDebugMsg)
        previous_handler(type, context, message);
}
}  // namespace

// Captures must not overlap: a second one would store capture_handler as its own previous handler,
// which would then call itself without end. Holding the lock makes a message from another thread
// wait until previous_handler is set.
message_capture::message_capture()
{
    QMutexLocker lock(&captured_mutex);
    captured.clear();
    previous_handler = qInstallMessageHandler(capture_handler);
}

message_capture::~message_capture()
{
    qInstallMessageHandler(previous_handler);
}

QStringList message_capture::messages() const
{
    QMutexLocker lock(&captured_mutex);
    return captured;
}

// Counts messages that contain the text, not occurrences: one message with it twice adds 1.
int message_capture::count(const QString& text) const
{
    int found = 0;
    for (const QString& message : messages())
        found += message.contains(text) ? 1 : 0;
    return found;
}
}  // namespace wire
