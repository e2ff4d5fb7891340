#include "ml/stellon_proxy_relay.h"

#include <memory>

#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include "tests/ml/stellon_server_fixture.h"

using stellon::ProxyRelay;
using stellon_test::StandInServer;
using stellon_test::waitUntil;

namespace
{
const QByteArray relay_connect = "CONNECT order-api.invalid:443 HTTP/1.1\r\nHost: order-api.invalid:443\r\n\r\n";

// What a manager sends first inside the tunnel: the start of a TLS hello.
const QByteArray tunnel_hello = QByteArray::fromHex("160301");

// A proxy on loopback that answers the first request on each connection
// with the given bytes and then closes it; with tunnel bytes, it answers and
// sends those once the manager speaks inside the tunnel, then closes it.
class ScriptedProxy
{
public:
    explicit ScriptedProxy(QByteArray answer, QByteArray tunnel = {})
        : answer(std::move(answer)), tunnel(std::move(tunnel))
    {
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* client = server.nextPendingConnection()) {
                ++connections;
                client->setParent(&server);
                QObject::connect(client, &QTcpSocket::readyRead, client, [this, client] {
                    seen += client->readAll();
                    if (!seen.contains("\r\n\r\n"))
                        return;
                    if (!client->property("answered").toBool()) {
                        client->setProperty("answered", true);
                        client->write(this->answer);
                        if (this->tunnel.isEmpty())
                            client->disconnectFromHost();
                    } else if (seen.endsWith(tunnel_hello) && !this->tunnel.isEmpty()) {
                        client->write(this->tunnel);
                        client->disconnectFromHost();
                    }
                });
                QObject::connect(client, &QTcpSocket::disconnected, [this] { closed = true; });
            }
        });
    }
    quint16 port() const { return server.serverPort(); }

    QByteArray seen;
    bool closed = false;
    int connections = 0;

private:
    QByteArray answer;
    QByteArray tunnel;
    QTcpServer server;
};

// What a manager's connection through the relay receives until it is closed.
struct RelayedConnect
{
    QByteArray received;
    bool closed = false;
};

// The manager sends the CONNECT and, once answer_bytes have come (none: never),
// speaks inside the tunnel.
RelayedConnect connectThrough(ProxyRelay& relay, quint16 proxy_port, int answer_bytes = -1)
{
    const QNetworkProxy stand_in = relay.standIn(QNetworkProxy(QNetworkProxy::HttpProxy, "127.0.0.1", proxy_port));
    RelayedConnect result;
    QTcpSocket manager;
    bool spoke = false;
    QObject::connect(&manager, &QTcpSocket::readyRead, [&] {
        result.received += manager.readAll();
        if (answer_bytes >= 0 && result.received.size() >= answer_bytes && !spoke) {
            spoke = true;
            manager.write(tunnel_hello);
        }
    });
    QObject::connect(&manager, &QTcpSocket::disconnected, [&] {
        result.received += manager.readAll();
        result.closed = true;
    });
    QObject::connect(&manager, &QTcpSocket::connected, [&] { manager.write(relay_connect); });
    manager.connectToHost(stand_in.hostName(), stand_in.port());
    EXPECT_TRUE(waitUntil([&] { return result.closed; })) << "received " << result.received.size() << " bytes";
    return result;
}

QByteArray filler(int bytes)
{
    QByteArray filled(bytes, 'x');
    for (int at = 99; at < bytes; at += 100)
        filled[at] = '\n';
    return filled;
}
}  // namespace

// The proxy's answers pass unchanged while they stay within the bound, and so
// does everything after the tunnel stands, however much it is; a challenge
// for credentials with its body, and the answer after it, count together.
TEST(StellonProxyRelay, AnswersWithinTheBoundAndTheTunnelPassUnchanged)
{
    const QByteArray tunnel_bytes = filler(1 << 20);
    const QByteArray challenge = "HTTP/1.1 407 Proxy Authentication Required\r\n"
                                 "Proxy-Authenticate: Basic realm=\"proxy\"\r\nContent-Length: 2000\r\n\r\n" +
                                 filler(2000);
    struct Case
    {
        const char* name;
        QByteArray answer;
        QByteArray tunnel;  // what the tunnel carries back once the manager speaks in it
    } cases[] = {
        {"established", "HTTP/1.1 200 Connection established\r\n\r\n", tunnel_bytes},
        {"bare line ends", "HTTP/1.0 200 OK\n\n", tunnel_bytes},
        {"a challenge, then established", challenge + "HTTP/1.1 200 Connection established\r\n\r\n", tunnel_bytes},
        {"a long header just within the bound", "HTTP/1.1 200 OK\r\nX-Filler: " + QByteArray(65000, 'a') + "\r\n\r\n",
         tunnel_bytes},
        {"a refusal", "HTTP/1.1 403 Forbidden\r\nContent-Length: 5\r\n\r\nnope.", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedProxy proxy(c.answer, c.tunnel);
        ProxyRelay relay(64 << 10);
        const RelayedConnect relayed =
            connectThrough(relay, proxy.port(), c.tunnel.isEmpty() ? -1 : int(c.answer.size()));
        EXPECT_EQ(proxy.seen, c.tunnel.isEmpty() ? relay_connect : relay_connect + tunnel_hello);
        EXPECT_EQ(relayed.received.size(), c.answer.size() + c.tunnel.size());
        EXPECT_TRUE(relayed.received == c.answer + c.tunnel);
        EXPECT_EQ(relay.failures(), 0);
    }
}

// Answers that do not end within the bound, and a proxy that cannot be
// reached, end the connection with their reason; no more than the bound of
// the answer reaches the manager, and the proxy sees its connection go.
TEST(StellonProxyRelay, AnswersPastTheBoundAndUnreachedProxiesEndTheConnection)
{
    const QByteArray challenge = "HTTP/1.1 407 Proxy Authentication Required\r\nContent-Length: 20\r\n\r\n" +
                                 filler(20);
    struct Case
    {
        const char* name;
        QByteArray answer;  // empty: no proxy listens
        QNetworkReply::NetworkError error;
    } cases[] = {
        {"a header without end", "HTTP/1.1 200 OK\r\n" + filler(1 << 20), QNetworkReply::RemoteHostClosedError},
        {"a status line without end", "HTTP/1.1 200 " + QByteArray(1 << 20, 'a'), QNetworkReply::RemoteHostClosedError},
        {"a refusal with a huge body",
         "HTTP/1.1 407 Proxy Authentication Required\r\nContent-Length: 1000000000\r\n\r\n" + filler(1 << 20),
         QNetworkReply::RemoteHostClosedError},
        {"refusals without end", challenge.repeated(20000), QNetworkReply::RemoteHostClosedError},
        // A body whose length is told in a folded line, holding what looks like
        // the answer that lets the tunnel stand: the manager never spoke in it.
        {"a refusal whose body looks like the tunnel's answer",
         "HTTP/1.1 407 Proxy Authentication Required\r\nContent-Length:\r\n 19\r\n\r\n"
         "HTTP/1.1 200 OK\r\n\r\n" + filler(1 << 20),
         QNetworkReply::RemoteHostClosedError},
        {"no proxy listens", {}, QNetworkReply::UnknownNetworkError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<ScriptedProxy> proxy;
        quint16 port = StandInServer::closedPort();
        if (!c.answer.isEmpty()) {
            proxy = std::make_unique<ScriptedProxy>(c.answer);
            port = proxy->port();
        }
        ProxyRelay relay(64 << 10);
        const RelayedConnect relayed = connectThrough(relay, port);
        EXPECT_LE(relayed.received.size(), 64 << 10);
        EXPECT_TRUE(c.answer.startsWith(relayed.received));
        ASSERT_EQ(relay.failures(), 1);
        EXPECT_EQ(relay.lastFailure().error, c.error);
        EXPECT_EQ(relay.lastFailure().answer_too_long, c.error == QNetworkReply::RemoteHostClosedError);
        if (proxy) {
            EXPECT_TRUE(waitUntil([&] { return proxy->closed; }));
        }
    }
}

// Another program on the machine that finds the relay's port reaches no
// proxy through it: its connection is closed, the proxy never sees it.
TEST(StellonProxyRelay, AnotherProgramsConnectionIsClosedUnrelayed)
{
    ScriptedProxy proxy("HTTP/1.1 200 Connection established\r\n\r\n");
    ProxyRelay relay(64 << 10);
    const QNetworkProxy stand_in = relay.standIn(QNetworkProxy(QNetworkProxy::HttpProxy, "127.0.0.1", proxy.port()));
    QProcess other;
    other.start("bash", {"-c", QStringLiteral("exec 3<>/dev/tcp/127.0.0.1/%1; printf '%2' >&3; cat <&3")
                                   .arg(stand_in.port())
                                   .arg(QString::fromLatin1(relay_connect).replace("\r\n", "\\r\\n"))});
    ASSERT_TRUE(waitUntil([&] { return other.state() == QProcess::NotRunning; }))
        << "the other program's connection stayed open";
    EXPECT_TRUE(other.readAllStandardOutput().isEmpty());
    EXPECT_EQ(proxy.connections, 0);
    // This process's own connection is still relayed.
    const RelayedConnect relayed = connectThrough(relay, proxy.port());
    EXPECT_EQ(proxy.connections, 1);
    EXPECT_EQ(relayed.received, "HTTP/1.1 200 Connection established\r\n\r\n");
}

// Only an HTTP proxy, which tunnels with CONNECT, is relayed; its user,
// password and type are kept for the manager to answer its challenges, and
// one relay port stands for one proxy.
TEST(StellonProxyRelay, StandsInForHttpProxiesOnly)
{
    ProxyRelay relay(64 << 10);
    const QNetworkProxy http(QNetworkProxy::HttpProxy, "proxy.invalid", 3128, "ann", "s3cret");
    const QNetworkProxy stand_in = relay.standIn(http);
    EXPECT_EQ(stand_in.type(), QNetworkProxy::HttpProxy);
    EXPECT_EQ(stand_in.hostName(), "127.0.0.1");
    EXPECT_NE(stand_in.port(), 3128);
    EXPECT_EQ(stand_in.user(), "ann");
    EXPECT_EQ(stand_in.password(), "s3cret");
    EXPECT_EQ(relay.standIn(http).port(), stand_in.port());
    EXPECT_NE(relay.standIn(QNetworkProxy(QNetworkProxy::HttpProxy, "proxy.invalid", 8080)).port(), stand_in.port());
    for (const QNetworkProxy& other : {QNetworkProxy(QNetworkProxy::Socks5Proxy, "proxy.invalid", 1080),
                                       QNetworkProxy(QNetworkProxy::NoProxy)})
        EXPECT_EQ(relay.standIn(other), other);
}
