// An HTTP proxy on 127.0.0.1 for tests. It records the first line of each
// request and forwards it: a tunnel ("CONNECT host:port", as for https) goes
// to that port on 127.0.0.1 whatever the host, so a name that nothing
// resolves reaches a test server only through the proxy; a plain request
// ("GET http://host:port/path HTTP/1.1") is sent on in the origin form, one
// request per client connection. It may ask for credentials first.
#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QTcpServer>

class QTcpSocket;

namespace stellon_test
{
class ForwardingProxy : public QObject
{
    Q_OBJECT

public:
    ForwardingProxy();

    quint16 port() const { return server.serverPort(); }
    // "http://127.0.0.1:<port>", fit for http_proxy.
    QByteArray url() const;

    // The first line of each request as the client sent it, and its
    // Proxy-Authorization (empty without one).
    QList<QByteArray> requests;
    QList<QByteArray> authorizations;
    // When set, a CONNECT without this Proxy-Authorization is answered with
    // a challenge for Basic credentials that carries a body, on the same
    // connection.
    QByteArray required_authorization;

private:
    void readFrom(QTcpSocket* client);
    void tunnel(QTcpSocket* client, quint16 port, const QByteArray& early);
    // The upstream's answer back to the client, which ends with it.
    void pipe(QTcpSocket* client, QTcpSocket* upstream);

    QTcpServer server;
};
}  // namespace stellon_test
