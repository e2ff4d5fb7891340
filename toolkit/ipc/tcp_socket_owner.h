// Which user owns the far end of a loopback TCP connection, read from the
// kernel's socket tables (/proc/net/tcp and /proc/net/tcp6): the row whose
// local end is the peer's address and port and whose remote end is ours.
#pragma once

#include <optional>

#include <QByteArray>
#include <QHostAddress>

namespace zev
{
struct tcp_connection_ends
{
    QHostAddress peer_address;
    quint16 peer_port = 0;
    QHostAddress server_address;
    quint16 server_port = 0;
};

// The owner's user id from the text of one socket table (either format;
// IPv4-mapped IPv6 rows match IPv4 addresses); none without a live row.
std::optional<uint> find_tcp_socket_owner(const QByteArray& table, const tcp_connection_ends& ends);

// The same lookup over the system's own tables.
std::optional<uint> tcp_socket_owner(const tcp_connection_ends& ends);
}  // namespace zev
