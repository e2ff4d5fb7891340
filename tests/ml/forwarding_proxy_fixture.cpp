/*
 * Accepts HTTP clients on the loopback address and passes their requests on from the event loop of
 * its thread. readFrom() gathers bytes until a request is complete, records it, and then answers
 * with a challenge, hands over to tunnel(), or sends a plain request itself. Both ways of
 * forwarding use pipe() to carry the answer back and to end the client connection with it. The
 * progress of each connection is kept in two properties on its socket, "pending" for the bytes and
 * "sent" once a request is on its way.
 */
#include "tests/ml/forwarding_proxy_fixture.h"

#include <QPointer>
#include <QTcpSocket>
#include <QUrl>

namespace stellon_test
{
ForwardingProxy::ForwardingProxy()
{
    // Port 0 lets the system choose a free one, which port() reports afterwards.
    server.listen(QHostAddress::LocalHost, 0);
    connect(&server, &QTcpServer::newConnection, this, [this] {
        // One signal may stand for several waiting connections, so the queue is emptied.
        while (QTcpSocket* client = server.nextPendingConnection()) {
            client->setParent(this);
            // The receiver must be this object, since tunnel() later removes exactly this
            // connection.
            connect(client, &QTcpSocket::readyRead, this, [this, client] { readFrom(client); });
            connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
        }
    });
}

QByteArray ForwardingProxy::url() const
{
    return "http://127.0.0.1:" + QByteArray::number(port());
}

void ForwardingProxy::readFrom(QTcpSocket* client)
{
    // The whole request (head and body) is kept until the head is complete
    // and the body as long as it says.
    QByteArray pending = client->property("pending").toByteArray() + client->readAll();
    client->setProperty("pending", pending);
    // On a plain connection, bytes after the first forwarded request are kept but not sent.
    if (client->property("sent").toBool())
        return;
    const int head_end = pending.indexOf("\r\n\r\n");
    if (head_end < 0)
        return;
    QList<QByteArray> lines = pending.left(head_end).split('\n');
    // Without a Content-Length the body counts as empty. The name and its colon take 15
    // characters, so "Content-Length: 12" leaves 12.
    int body_length = 0;
    for (const QByteArray& line : lines)
        if (line.toLower().startsWith("content-length:"))
            body_length = line.mid(15).trimmed().toInt();
    if (pending.size() < head_end + 4 + body_length)
        return;

    const QByteArray first = lines.value(0).trimmed();
    // Both lists grow together, so equal indexes belong to one request. A challenged CONNECT that
    // is repeated shows up twice.
    requests.append(first);
    QByteArray authorization;
    for (const QByteArray& line : lines)
        if (line.toLower().startsWith("proxy-authorization:"))
            authorization = line.mid(20).trimmed();
    authorizations.append(authorization);
    const QList<QByteArray> parts = first.split(' ');
    // The whole header value is compared, scheme included, and only CONNECT is ever challenged.
    if (parts.value(0) == "CONNECT" && !required_authorization.isEmpty() && authorization != required_authorization) {
        // The body is 6 + 3000 + 7 = 3013 bytes, which the client must skip before it can read the
        // next answer on this connection.
        const QByteArray body = "<html>" + QByteArray(3000, 'x') + "</html>";
        client->write("HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"proxy\"\r\n"
                      "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
        // Dropping the answered request lets the repeated one be parsed from its own start; "sent"
        // stays unset for it.
        client->setProperty("pending", pending.mid(head_end + 4 + body_length));
        return;
    }
    client->setProperty("sent", true);
    if (parts.value(0) == "CONNECT") {
        // The port follows the last colon, so colons inside a bracketed IPv6 host do no harm.
        tunnel(client, quint16(parts.value(1).mid(parts.value(1).lastIndexOf(':') + 1).toUInt()),
               pending.mid(head_end + 4));
        return;
    }
    const QUrl target = QUrl::fromEncoded(parts.value(1));
    QByteArray forwarded = parts.value(0) + ' ' +
                           target.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority) + ' ' + parts.value(2) +
                           "\r\n";
    // Index 0 is the request line, already rewritten. Connection headers apply to one hop only,
    // and the close added below makes the server end its answer by disconnecting.
    for (int i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const QByteArray name = line.left(line.indexOf(':')).toLower();
        if (name != "connection" && name != "proxy-connection" && name != "keep-alive")
            forwarded += line + "\r\n";
    }
    forwarded += "Connection: close\r\n\r\n" + pending.mid(head_end + 4, body_length);

    // As a child of the client socket, the upstream is deleted with it.
    auto* upstream = new QTcpSocket(client);
    connect(upstream, &QTcpSocket::connected, upstream, [upstream, forwarded] { upstream->write(forwarded); });
    pipe(client, upstream);
    upstream->connectToHost(target.host(), quint16(target.port(80)));
}

void ForwardingProxy::tunnel(QTcpSocket* client, quint16 port, const QByteArray& early)
{
    auto* upstream = new QTcpSocket(client);
    connect(upstream, &QTcpSocket::connected, upstream, [this, client, upstream, early] {
        // The client hears of success only once the upstream is really connected.
        client->write("HTTP/1.1 200 Connection established\r\n\r\n");
        upstream->write(early);
        // From here on the client's bytes go straight through.
        disconnect(client, &QTcpSocket::readyRead, this, nullptr);
        connect(client, &QTcpSocket::readyRead, upstream, [client, upstream] { upstream->write(client->readAll()); });
        // Bytes already buffered would not raise readyRead again, so they are fetched once by
        // hand.
        upstream->write(client->readAll());
    });
    pipe(client, upstream);
    upstream->connectToHost(QHostAddress::LocalHost, port);
}

void ForwardingProxy::pipe(QTcpSocket* client, QTcpSocket* upstream)
{
    // Deleting the client also deletes its child upstream, which may still emit signals; the
    // pointer is null by then.
    QPointer<QTcpSocket> alive(client);
    connect(upstream, &QTcpSocket::readyRead, upstream, [upstream, alive] {
        if (alive)
            alive->write(upstream->readAll());
    });
    connect(upstream, &QTcpSocket::disconnected, upstream, [upstream, alive] {
        if (alive) {
            // The last bytes are passed on first, and disconnectFromHost() still sends what is
            // waiting to be written.
            alive->write(upstream->readAll());
            alive->disconnectFromHost();
        }
    });
    // A remote close is the normal end and is left to the disconnected handler. Other errors, such
    // as a refused connection, just close the client.
    connect(upstream, &QTcpSocket::errorOccurred, upstream, [alive](QAbstractSocket::SocketError error) {
        if (alive && error != QAbstractSocket::RemoteHostClosedError)
            alive->disconnectFromHost();
    });
}
}  // namespace stellon_test
