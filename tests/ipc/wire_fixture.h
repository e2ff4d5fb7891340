// The partner's side of the channel in the tests: its own big-endian encoder
// and decoder of frames and values (plain bytes, no QDataStream), a client on
// a real loopback socket, endpoint names of the tests' own, a capture of log
// messages and waiting on conditions through the event loop.
#pragma once

#include <functional>
#include <optional>
#include <utility>

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTcpSocket>
#include <QVariant>

namespace zev
{
class ipc_v2_server;
}

namespace wire
{
// Type ids of the values the tests put on the wire.
enum type_id : quint32 {
    invalid_type = 0,
    bool_type = 1,
    int_type = 2,
    double_type = 6,
    map_type = 8,
    list_type = 9,
    string_type = 10,
    bytes_type = 12,
    date_time_type = 16,
    color_type = 67,
    image_type = 70,
};

QByteArray be16(quint16 value);
QByteArray be32(quint32 value);
QByteArray be64(quint64 value);
// Length in bytes, then the UTF-16 code units, big-endian.
QByteArray text(const QString& value);
QByteArray null_text();
QByteArray bytes(const QByteArray& value);

// Values: type id, null flag, value.
QByteArray variant(quint32 type, const QByteArray& value, bool is_null = false);
QByteArray invalid_variant();
QByteArray bool_variant(bool value);
QByteArray int_variant(qint32 value);
QByteArray string_variant(const QString& value);
QByteArray color_variant(quint16 red, quint16 green, quint16 blue, quint16 alpha = 0xffff);
// Entries written in the given order, each an encoded value.
QByteArray map_variant(const QList<QPair<QString, QByteArray>>& entries);

QByteArray frame(const QString& kind, qint32 id, const QByteArray& payload);
QByteArray command_frame(qint32 id, const QString& name, const QByteArray& arguments_variant);
QByteArray reply_frame(qint32 id, const QByteArray& value_variant);

struct decoded_frame
{
    QString kind;
    qint32 id = 0;
    QByteArray payload;
    QByteArray raw;
};

// Takes one whole frame off the front of the buffer.
std::optional<decoded_frame> take_frame(QByteArray& buffer);
// The values the tests read back: invalid, bool, int, double, string, list,
// map and colour; nullopt on anything else.
std::optional<QVariant> decode_variant(const QByteArray& bytes, int& position);
// A command payload's name and arguments.
std::optional<std::pair<QString, QVariant>> decode_command(const QByteArray& payload);
std::optional<QVariant> decode_reply(const QByteArray& payload);

// How long a wait for an event gives it by default: only a wait for an event
// that never comes lasts that long. A partner's folder run took more than 20 s
// on a machine busy with twice as many tests as cores and a loop on each.
constexpr int event_wait_ms = 120000;

// Runs the event loop until the condition holds; false after a generous bound.
bool wait_for(const std::function<bool()>& condition, int timeout_ms = event_wait_ms);

// Endpoint names are turned into ports. The system hands out ports of its own
// (a listener on port 0, every outgoing connection) from its ephemeral range,
// so test names map below that range, where only a test asking by name binds.
// Names bound at once (and tried again when taken) and names probed now but
// bound later by a started program use two bands, so the two never meet.
enum class port_band
{
    bound_at_once,
    bound_later,
};
// A name of this process whose port lies at a random place in the band and
// is never the program's own port.
QString name_in_band(port_band band);
// A later-band name whose port nobody holds now.
QString free_name_bound_later();
// A name in the band whose port nobody holds now: for a window of this test
// that listens under it itself and cannot try another when it is taken.
QString free_name_in_band(port_band band);

// Listens under a name of this test process (never the program's own port);
// returns the name.
QString listen_on_own_name(zev::ipc_v2_server& server, bool paused);
// A name no server of this process listens under, for the local channel.
QString own_local_name();

class test_client
{
public:
    test_client() = default;
    ~test_client();
    bool connect_to(quint16 port);
    void write(const QByteArray& bytes);
    // Waits for the next whole frame from the server.
    std::optional<decoded_frame> next_frame(int timeout_ms = event_wait_ms);
    // Waits until the server has closed the connection.
    bool wait_closed();
    bool is_connected() const { return socket.state() == QAbstractSocket::ConnectedState; }
    void close() { socket.abort(); }
    // Closes its end once what it wrote is on its way, as a partner that
    // sends its last commands and leaves.
    void hang_up() { socket.disconnectFromHost(); }
    QByteArray& received() { return buffer; }

private:
    QTcpSocket socket;
    QByteArray buffer;
};

// Collects every Qt message while it lives.
class message_capture
{
public:
    message_capture();
    ~message_capture();
    QStringList messages() const;
    int count(const QString& text) const;
    bool contains(const QString& text) const { return count(text) > 0; }
};
}  // namespace wire
