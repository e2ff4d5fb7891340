// The remote service's network managers reach an HTTP proxy through this
// relay on loopback: Qt reads a proxy's answer to CONNECT with no bound on
// its size, so each connection a manager makes to the relay is carried to
// the real proxy byte for byte, and until the tunnel stands (the manager
// sends its first bytes inside it, anything but a CONNECT) every byte the
// proxy sends is counted, whatever shape its answers take; past the bound
// both connections are reset. The CONNECT itself, the proxy's
// authentication and the TLS inside the tunnel stay Qt's, unchanged. Only
// this process's own sockets are relayed: another program's connection to
// the relay's port is closed at once.
// Lives on its owner's thread; nothing blocks.
#pragma once

#include <QHash>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QObject>
#include <QString>

class QTcpServer;

namespace stellon
{
class ProxyRelay : public QObject
{
    Q_OBJECT

public:
    // How a relayed connection failed: what the send that used it ends with.
    struct Failure
    {
        QNetworkReply::NetworkError error = QNetworkReply::NoError;
        QString text;
        bool answer_too_long = false;  // the proxy's answer passed the bound
    };

    ProxyRelay(qint64 max_answer_bytes, QObject* parent = nullptr);

    // The relay standing for an HTTP proxy (its user, password and headers
    // kept, for Qt to answer the proxy's challenges); any other proxy, or
    // this one when the relay cannot listen, as it is.
    QNetworkProxy standIn(const QNetworkProxy& proxy);

    // How many relayed connections failed so far, and how the last one did.
    int failures() const { return failure_count; }
    const Failure& lastFailure() const { return last_failure; }

    qint64 maxAnswerBytes() const { return max_answer; }

private:
    class Connection;
    void fail(const Failure& failure);

    qint64 max_answer;
    QHash<QString, QTcpServer*> servers;  // by the real proxy's "host:port"
    int failure_count = 0;
    Failure last_failure;
};
}  // namespace stellon
