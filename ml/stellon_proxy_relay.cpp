#include "ml/stellon_proxy_relay.h"

#include <algorithm>

#include <netinet/in.h>
#include <sys/socket.h>

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include "ml/own_sockets.h"
#include "ml/stellon_log.h"

namespace stellon
{
namespace
{
// What a relayed connection takes of one side at a time, and what it lets
// wait for the other side before it stops reading.
constexpr qint64 relay_piece_bytes = 64 << 10;
constexpr qint64 relay_write_room_bytes = 256 << 10;

// Whether the connection from host:port is one of this process's own
// sockets (the managers'): another program on the machine is not relayed.
bool ownSocketAt(const QHostAddress& host, quint16 port)
{
    bool own = false;
    for_each_own_socket([&](int descriptor, ino_t) {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        if (::getsockname(descriptor, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
            (address.ss_family != AF_INET && address.ss_family != AF_INET6))
            return true;
        const quint16 local_port = ntohs(address.ss_family == AF_INET
                                             ? reinterpret_cast<const sockaddr_in*>(&address)->sin_port
                                             : reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port);
        own = local_port == port && QHostAddress(reinterpret_cast<const sockaddr*>(&address))
                                        .isEqual(host, QHostAddress::ConvertV4MappedToIPv4);
        return !own;
    });
    return own;
}

// With the codes Qt gives when it reaches the proxy itself.
ProxyRelay::Failure unreachedProxy(QAbstractSocket::SocketError error, const QString& text)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError:
        return {QNetworkReply::UnknownNetworkError, QStringLiteral("Proxy connection refused")};
    case QAbstractSocket::HostNotFoundError:
        return {QNetworkReply::HostNotFoundError, QStringLiteral("Proxy server not found")};
    default:
        return {QNetworkReply::UnknownNetworkError, QStringLiteral("Proxy connection failed: %1").arg(text)};
    }
}
}  // namespace

// One connection of a manager, carried to the real proxy.
class ProxyRelay::Connection : public QObject
{
public:
    Connection(ProxyRelay* relay, QTcpSocket* manager_side, const QString& host, quint16 port);

private:
    // Moves what waits on one side to the other while the other has room
    // (all of it when `drain`).
    void pump(QTcpSocket* from, QTcpSocket* to, bool drain = false);
    // Follows the manager's requests: the tunnel stands once it sends
    // anything but a CONNECT (the first bytes inside the tunnel).
    void takeRequest(const QByteArray& piece);
    void failWith(const Failure& failure);
    void end();

    ProxyRelay* relay;
    QTcpSocket* manager_side;
    QTcpSocket* proxy_side;
    bool proxy_connected = false;
    bool ended = false;
    bool tunnel = false;     // the manager speaks inside the tunnel
    QByteArray request;      // the manager's CONNECT header that has come so far
    qint64 answered = 0;     // the proxy's bytes before the tunnel stood
};

ProxyRelay::Connection::Connection(ProxyRelay* relay, QTcpSocket* manager_side, const QString& host, quint16 port)
    : QObject(relay), relay(relay), manager_side(manager_side), proxy_side(new QTcpSocket(this))
{
    manager_side->setParent(this);
    manager_side->setReadBufferSize(relay_piece_bytes);
    proxy_side->setReadBufferSize(relay_piece_bytes);
    // The relay's own sockets take no proxy: the application's would be this same one.
    proxy_side->setProxy(QNetworkProxy::NoProxy);
    connect(proxy_side, &QTcpSocket::connected, this, [this] {
        proxy_connected = true;
        pump(this->manager_side, proxy_side);
    });
    connect(this->manager_side, &QTcpSocket::readyRead, this, [this] { pump(this->manager_side, proxy_side); });
    connect(proxy_side, &QTcpSocket::bytesWritten, this, [this] { pump(this->manager_side, proxy_side); });
    connect(proxy_side, &QTcpSocket::readyRead, this, [this] { pump(proxy_side, this->manager_side); });
    connect(this->manager_side, &QTcpSocket::bytesWritten, this, [this] { pump(proxy_side, this->manager_side); });
    connect(this->manager_side, &QTcpSocket::disconnected, this, [this] {
        proxy_side->abort();
        end();
    });
    connect(proxy_side, &QTcpSocket::disconnected, this, [this] {
        // What the proxy said last still reaches the manager, which then sees the proxy's close.
        pump(proxy_side, this->manager_side, true);
        if (!ended)
            this->manager_side->disconnectFromHost();
    });
    connect(proxy_side, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        if (!proxy_connected)
            failWith(unreachedProxy(error, proxy_side->errorString()));
    });
    proxy_side->connectToHost(host, port);
}

void ProxyRelay::Connection::pump(QTcpSocket* from, QTcpSocket* to, bool drain)
{
    if (ended || to->state() != QAbstractSocket::ConnectedState)
        return;
    const bool answer_bytes = from == proxy_side;
    while (!ended && from->bytesAvailable() > 0 && (drain || to->bytesToWrite() < relay_write_room_bytes)) {
        qint64 wanted = std::min(from->bytesAvailable(), relay_piece_bytes);
        // One byte past the bound is enough to know.
        if (answer_bytes && !tunnel)
            wanted = std::min(wanted, relay->maxAnswerBytes() + 1 - answered);
        const QByteArray piece = from->read(wanted);
        if (!answer_bytes && !tunnel)
            takeRequest(piece);
        if (answer_bytes && !tunnel && (answered += piece.size()) > relay->maxAnswerBytes()) {
            qCWarning(log_category, "The proxy's answer to CONNECT passed %lld bytes: its connection was closed.",
                      relay->maxAnswerBytes());
            failWith({QNetworkReply::RemoteHostClosedError,
                      QStringLiteral("The proxy's answer to CONNECT passed %1 bytes; its connection was closed")
                          .arg(relay->maxAnswerBytes()),
                      true});
            return;
        }
        to->write(piece);
    }
}

void ProxyRelay::Connection::takeRequest(const QByteArray& piece)
{
    // Every answer of the proxy (a challenge, its body, the answer that lets
    // the tunnel stand) counts until the manager speaks inside the tunnel:
    // what the manager sends next is the one sure sign, however the proxy
    // shapes its answers.
    static const QByteArray connect_word = "CONNECT ";
    int at = 0;
    while (at < piece.size() && !tunnel) {
        if (request.size() < connect_word.size()) {
            const int taken = std::min<int>(connect_word.size() - request.size(), piece.size() - at);
            request += piece.mid(at, taken);
            at += taken;
            if (!connect_word.startsWith(request))
                tunnel = true;
            continue;
        }
        // The rest of the CONNECT header, to its blank line.
        const int before = request.size();
        request += piece.mid(at);
        int end = request.indexOf("\r\n\r\n", std::max(before - 3, 0));
        end = end < 0 ? -1 : end + 4;
        if (end < 0) {
            const int bare = request.indexOf("\n\n", std::max(before - 1, 0));
            end = bare < 0 ? -1 : bare + 2;
        }
        if (end < 0)
            break;
        at += end - before;
        request.clear();
    }
}

void ProxyRelay::Connection::failWith(const Failure& failure)
{
    if (ended)
        return;
    relay->fail(failure);
    end();
    proxy_side->abort();
    manager_side->abort();
}

void ProxyRelay::Connection::end()
{
    if (ended)
        return;
    ended = true;
    deleteLater();
}

ProxyRelay::ProxyRelay(qint64 max_answer_bytes, QObject* parent) : QObject(parent), max_answer(max_answer_bytes) {}

QNetworkProxy ProxyRelay::standIn(const QNetworkProxy& proxy)
{
    if (proxy.type() != QNetworkProxy::HttpProxy)
        return proxy;
    const QString key = proxy.hostName() + QLatin1Char(':') + QString::number(proxy.port());
    QTcpServer* server = servers.value(key);
    if (!server) {
        server = new QTcpServer(this);
        server->setProxy(QNetworkProxy::NoProxy);
        if (!server->listen(QHostAddress::LocalHost, 0)) {
            qCWarning(log_category, "The proxy's answers cannot be bounded: no loopback port (%s).",
                      qUtf8Printable(server->errorString()));
            delete server;
            return proxy;
        }
        connect(server, &QTcpServer::newConnection, this,
                [this, server, host = proxy.hostName(), port = proxy.port()] {
                    while (QTcpSocket* manager_side = server->nextPendingConnection()) {
                        if (ownSocketAt(manager_side->peerAddress(), manager_side->peerPort())) {
                            new Connection(this, manager_side, host, port);
                            continue;
                        }
                        qCWarning(log_category, "A connection to the proxy's relay from another program was closed.");
                        manager_side->abort();
                        manager_side->deleteLater();
                    }
                });
        servers.insert(key, server);
    }
    QNetworkProxy stand_in = proxy;
    stand_in.setHostName(QStringLiteral("127.0.0.1"));
    stand_in.setPort(server->serverPort());
    return stand_in;
}

void ProxyRelay::fail(const Failure& failure)
{
    ++failure_count;
    last_failure = failure;
}
}  // namespace stellon
