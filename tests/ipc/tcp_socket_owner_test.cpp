/*
 * Checks the lookup that finds which user id owns the peer's end of a TCP connection. The first
 * test feeds it fixed text laid out like Linux's /proc/net/tcp and /proc/net/tcp6, so the right
 * answer is known beforehand. The second asks about a real loopback connection with both ends in
 * this process. Both give the peer's address and port first, then the server's.
 */
#include "toolkit/ipc/tcp_socket_owner.h"

#include <unistd.h>

#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include "wire_fixture.h"

namespace
{
const char ipv4_table[] =
    "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
    "   0: 0100007F:09F1 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 1 1 0 100 0 0 10 0\n"
    "   1: 0100007F:D431 0100007F:09F1 06 00000000:00000000 03:00000CB4 00000000     0        0 0 3 0\n"
    "   2: 0100007F:D432 0100007F:09F1 01 00000000:00000000 00:00000000 00000000  1001        0 2 1 0 20 4 30 10 -1\n"
    "   3: 0100007F:09F1 0100007F:D432 01 00000000:00000000 00:00000000 00000000  1000        0 3 1 0 20 4 30 10 -1\n";

const char ipv6_table[] =
    "  sl  local_address                         remote_address                        st tx_queue rx_queue tr "
    "tm->when retrnsmt   uid  timeout inode\n"
    "   0: 00000000000000000000000001000000:C001 00000000000000000000000001000000:09F1 01 00000000:00000000 "
    "00:00000000 00000000  1002        0 4 1 0 20 4 30 10 -1\n"
    "   1: 0000000000000000FFFF00000100007F:C002 0000000000000000FFFF00000100007F:09F1 01 00000000:00000000 "
    "00:00000000 00000000  1003        0 5 1 0 20 4 30 10 -1\n";

zev::tcp_connection_ends ends(const char* peer, quint16 peer_port, const char* server = "127.0.0.1")
{
    return {QHostAddress(QString::fromLatin1(peer)), peer_port, QHostAddress(QString::fromLatin1(server)), 0x09F1};
}
}  // namespace

TEST(TcpSocketOwner, FindsThePeersRowInTheSocketTables)
{
    struct row
    {
        const char* what;
        const char* table;
        zev::tcp_connection_ends ends;
        std::optional<uint> owner;
    };
    // The TIME_WAIT row carries uid 0, so a lookup that ignored the state would answer root
    // instead of nothing.
    const QList<row> rows{
        {"IPv4 peer", ipv4_table, ends("127.0.0.1", 0xD432), 1001u},
        {"our own end of that connection is not the peer's row", ipv4_table, ends("127.0.0.1", 0x09F1), {}},
        {"a row in TIME_WAIT belongs to nobody", ipv4_table, ends("127.0.0.1", 0xD431), {}},
        {"no row", ipv4_table, ends("127.0.0.1", 0xD433), {}},
        {"another server port", ipv4_table, {QHostAddress::LocalHost, 0xD432, QHostAddress::LocalHost, 0x09F2}, {}},
        {"IPv6 peer", ipv6_table, ends("::1", 0xC001, "::1"), 1002u},
        {"IPv4-mapped row for an IPv4 peer", ipv6_table, ends("127.0.0.1", 0xC002), 1003u},
        {"empty table", "", ends("127.0.0.1", 0xD432), {}},
        {"garbage", "not a table\n 0: zz:zz yy:yy 01 0 0 0 1000\n", ends("127.0.0.1", 0xD432), {}},
    };
    for (const row& case_row : rows) {
        SCOPED_TRACE(case_row.what);
        EXPECT_EQ(zev::find_tcp_socket_owner(QByteArray(case_row.table), case_row.ends), case_row.owner);
    }
}

TEST(TcpSocketOwner, FindsThisProcessAsTheOwnerOfItsOwnConnection)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, server.serverPort());
    // The client's local port, needed for the lookup, is settled only once the connection stands.
    ASSERT_TRUE(wire::wait_for([&] { return client.state() == QAbstractSocket::ConnectedState; }));
    const auto owner = zev::tcp_socket_owner(
        {client.localAddress(), client.localPort(), QHostAddress(QHostAddress::LocalHost), server.serverPort()});
    ASSERT_TRUE(owner.has_value());
    EXPECT_EQ(*owner, uint(geteuid()));
}
