#include "ml/stellon_proxy_relay.h"

#include <memory>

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

// A proxy on loopback that answers the first request on each connection
// with the given bytes and then closes it.
class ScriptedProxy
{
public:
    explicit ScriptedProxy(QByteArray answer) : answer(std::move(answer))
    {
        server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* client = server.nextPendingConnection()) {
                client->setParent(&server);
                QObject::connect(client, &QTcpSocket::readyRead, client, [this, client] {
                    seen += client->readAll();
                    if (!seen.contains("\r\n\r\n") || client->property("answered").toBool())
                        return;
                    client->setProperty("answered", true);
                    client->write(this->answer);
                    client->disconnectFromHost();
                });
                QObject::connect(client, &QTcpSocket::disconnected, [this] { closed = true; });
            }
        });
    }
    quint16 port() const { return server.serverPort(); }

    QByteArray seen;
    bool closed = false;

private:
    QByteArray answer;
    QTcpServer server;
};

// What a manager's connection through the relay receives until it is closed.
struct RelayedConnect
{
    QByteArray received;
    bool closed = false;
};

RelayedConnect connectThrough(ProxyRelay& relay, quint16 proxy_port)
{
    const QNetworkProxy stand_in = relay.standIn(QNetworkProxy(QNetworkProxy::HttpProxy, "127.0.0.1", proxy_port));
    RelayedConnect result;
    QTcpSocket manager;
    QObject::connect(&manager, &QTcpSocket::readyRead, [&] { result.received += manager.readAll(); });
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
    } cases[] = {
        {"established", "HTTP/1.1 200 Connection established\r\n\r\n" + tunnel_bytes},
        {"bare line ends", "HTTP/1.0 200 OK\n\n" + tunnel_bytes},
        {"a challenge, then established", challenge + "HTTP/1.1 200 Connection established\r\n\r\n" + tunnel_bytes},
        {"a long header just within the bound",
         "HTTP/1.1 200 OK\r\nX-Filler: " + QByteArray(65000, 'a') + "\r\n\r\n" + tunnel_bytes},
        {"a refusal", "HTTP/1.1 403 Forbidden\r\nContent-Length: 5\r\n\r\nnope."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedProxy proxy(c.answer);
        ProxyRelay relay(64 << 10);
        const RelayedConnect relayed = connectThrough(relay, proxy.port());
        EXPECT_EQ(proxy.seen, relay_connect);
        EXPECT_EQ(relayed.received.size(), c.answer.size());
        EXPECT_TRUE(relayed.received == c.answer);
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
