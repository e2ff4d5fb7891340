#include "ml/stellon_proxy_relay.h"

#include <algorithm>

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include "ml/stellon_log.h"

namespace stellon
{
namespace
{
// What a relayed connection takes of one side at a time, and what it lets
// wait for the other side before it stops reading.
constexpr qint64 relay_piece_bytes = 64 << 10;
constexpr qint64 relay_write_room_bytes = 256 << 10;

// Just past the blank line that ends the header at the start of the bytes,
// -1 while it has not come; a '\n' at `from` or later ends it. Like Qt, a
// bare "\n" counts as a line's end.
int proxyAnswerHeaderEnd(const QByteArray& head, int from)
{
    for (int at = head.indexOf('\n', std::max(from, 1)); at >= 0; at = head.indexOf('\n', at + 1))
        if (head[at - 1] == '\n' || (at >= 2 && head[at - 1] == '\r' && head[at - 2] == '\n'))
            return at + 1;
    return -1;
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
    enum class Answer { Head, Body, Tunnel };

    // Moves what waits on one side to the other while the other has room
    // (all of it when `drain`).
    void pump(QTcpSocket* from, QTcpSocket* to, bool drain = false);
    // Follows the proxy's answers until the tunnel stands; false once they
    // passed the bound.
    bool takeAnswer(const QByteArray& piece);
    void startAnswerAfter(const QByteArray& header);
    void failWith(const Failure& failure);
    void end();

    ProxyRelay* relay;
    QTcpSocket* manager_side;
    QTcpSocket* proxy_side;
    bool proxy_connected = false;
    bool ended = false;
    Answer answer = Answer::Head;
    QByteArray head;         // the answer header that has come so far
    qint64 body_left = 0;    // of an answer that refused the tunnel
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
        if (answer_bytes && answer != Answer::Tunnel)
            wanted = std::min(wanted, relay->maxAnswerBytes() + 1 - answered);
        const QByteArray piece = from->read(wanted);
        if (answer_bytes && answer != Answer::Tunnel && !takeAnswer(piece)) {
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

bool ProxyRelay::Connection::takeAnswer(const QByteArray& piece)
{
    int at = 0;
    while (at < piece.size() && answer != Answer::Tunnel) {
        if (answer == Answer::Body) {
            const qint64 skipped = std::min<qint64>(body_left, piece.size() - at);
            body_left -= skipped;
            answered += skipped;
            at += int(skipped);
            if (body_left == 0)
                answer = Answer::Head;
            continue;
        }
        const int before = head.size();
        head += piece.mid(at);
        const int end = proxyAnswerHeaderEnd(head, before);
        if (end < 0) {
            answered += piece.size() - at;
            break;
        }
        answered += end - before;
        at += end - before;
        head.truncate(end);
        startAnswerAfter(head);
        head.clear();
    }
    return answered <= relay->maxAnswerBytes();
}

void ProxyRelay::Connection::startAnswerAfter(const QByteArray& header)
{
    const QList<QByteArray> lines = header.split('\n');
    const QList<QByteArray> status = lines.value(0).simplified().split(' ');
    const int code = status.value(1).toInt();
    if (status.value(0).startsWith("HTTP/") && code >= 200 && code < 300) {
        // From here on the bytes are the tunnel's.
        answer = Answer::Tunnel;
        return;
    }
    // A refusal (a challenge for credentials, say) may carry a body; the next answer follows it.
    body_left = 0;
    for (const QByteArray& line : lines) {
        const int colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == "content-length")
            body_left = std::max<qint64>(line.mid(colon + 1).trimmed().toLongLong(), 0);
    }
    answer = body_left > 0 ? Answer::Body : Answer::Head;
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
                    while (QTcpSocket* manager_side = server->nextPendingConnection())
                        new Connection(this, manager_side, host, port);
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
