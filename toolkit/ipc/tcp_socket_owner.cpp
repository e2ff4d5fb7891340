#include "toolkit/ipc/tcp_socket_owner.h"

#include <cstring>

#include <QFile>
#include <QList>
#include <QtEndian>

namespace zev
{
namespace
{
// A socket in TIME_WAIT belongs to no process any more (its row shows user 0);
// a listening socket has no remote end.
constexpr uint state_time_wait = 0x06;
constexpr uint state_listen = 0x0A;

// The kernel prints each 32-bit word of an address as the hexadecimal value
// it holds in memory, so the word's bytes in host order are the address bytes.
bool parse_address(const QByteArray& text, QHostAddress& address, quint16& port)
{
    const int colon = text.indexOf(':');
    if (colon < 0)
        return false;
    const QByteArray hex = text.left(colon);
    bool ok = false;
    port = quint16(text.mid(colon + 1).toUInt(&ok, 16));
    if (!ok || (hex.size() != 8 && hex.size() != 32))
        return false;
    quint8 bytes[16] = {};
    for (int word = 0; word < hex.size() / 8; ++word) {
        const quint32 value = hex.mid(word * 8, 8).toUInt(&ok, 16);
        if (!ok)
            return false;
        std::memcpy(bytes + 4 * word, &value, 4);
    }
    if (hex.size() == 8) {
        quint32 network_order = 0;
        std::memcpy(&network_order, bytes, 4);
        address = QHostAddress(qFromBigEndian(network_order));
    } else {
        address = QHostAddress(bytes);
    }
    return true;
}

bool same_address(const QHostAddress& a, const QHostAddress& b)
{
    return a.isEqual(b, QHostAddress::ConvertV4MappedToIPv4);
}
}  // namespace

std::optional<uint> find_tcp_socket_owner(const QByteArray& table, const tcp_connection_ends& ends)
{
    // "  sl  local_address rem_address   st tx_queue:rx_queue tr:tm->when retrnsmt   uid ..."
    for (const QByteArray& line : table.split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 8)
            continue;
        QHostAddress local_address, remote_address;
        quint16 local_port = 0, remote_port = 0;
        if (!parse_address(fields[1], local_address, local_port) ||
            !parse_address(fields[2], remote_address, remote_port))
            continue;
        bool ok = false;
        const uint state = fields[3].toUInt(&ok, 16);
        if (!ok || state == state_time_wait || state == state_listen)
            continue;
        if (local_port != ends.peer_port || remote_port != ends.server_port ||
            !same_address(local_address, ends.peer_address) || !same_address(remote_address, ends.server_address))
            continue;
        const uint uid = fields[7].toUInt(&ok, 10);
        if (ok)
            return uid;
    }
    return std::nullopt;
}

std::optional<uint> tcp_socket_owner(const tcp_connection_ends& ends)
{
    for (const char* path : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile file(QString::fromLatin1(path));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        if (const auto owner = find_tcp_socket_owner(file.readAll(), ends))
            return owner;
    }
    return std::nullopt;
}
}  // namespace zev
