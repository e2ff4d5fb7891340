// A stand-in of the remote order API for tests: an HTTP/1.1 server on
// 127.0.0.1 that answers each endpoint below "/api/v1/" from a script of
// responses, reads bodies on every method and records what it received.
#pragma once

#include <functional>

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QObject>
#include <QQueue>
#include <QString>
#include <QTcpServer>

class QTcpSocket;

namespace stellon_test
{
struct Response
{
    enum Kind {
        Answer,  // status and body after delay_ms
        Silent,  // reads the request and never answers
        Close,   // closes the connection without answering
        Drip,    // announces a huge body and sends drip_bytes every drip_interval_ms, forever
        DripHeader,  // a status line, then a header line of drip_bytes every drip_interval_ms, forever
    };
    int status = 200;
    QByteArray body;
    int delay_ms = 0;
    Kind kind = Answer;
    int drip_bytes = 4096;
    int drip_interval_ms = 5;
};

struct ReceivedRequest
{
    QByteArray method;
    QString endpoint;  // the path below "/api/v1/"
    QMap<QByteArray, QByteArray> headers;  // names in lower case
    QByteArray body;

    QJsonObject json() const;
};

// Runs the event loop until the condition holds; false when it still does not
// after the generous bound (a hang, never a measure of speed).
bool waitUntil(const std::function<bool()>& condition, int bound_ms = 20000);

// A JSON envelope: {"ok": ok} plus the given members.
Response envelope(bool ok, const QJsonObject& members = {});
// A service error: "ok" false with a message id, and a retry delay when not negative.
Response serviceError(int message_id, int retry_delay_ms = -1);

class StandInServer : public QObject
{
    Q_OBJECT

public:
    StandInServer();

    quint16 port() const { return server.serverPort(); }
    QString baseUrl() const;

    // Replaces the endpoint's script. Responses are used in order; the last one
    // stays in place for every later request. An endpoint without script answers 404.
    void script(const QString& endpoint, const Response& response);
    void script(const QString& endpoint, const QList<Response>& responses);
    // Answers every request to the endpoint by what the responder makes of it;
    // takes the place of a script.
    using Responder = std::function<Response(const ReceivedRequest& request)>;
    void respond(const QString& endpoint, Responder responder);

    int count(const QString& endpoint) const;
    QList<ReceivedRequest> received;

    // A port on 127.0.0.1 on which nothing listens.
    static quint16 closedPort();

signals:
    void requestReceived(const QString& endpoint);

private:
    void readFrom(QTcpSocket* socket);
    void answer(QTcpSocket* socket, const ReceivedRequest& request);

    QTcpServer server;
    QHash<QString, QQueue<Response>> scripts;
    QHash<QString, Responder> responders;
    QHash<QTcpSocket*, QByteArray> buffers;
};
}  // namespace stellon_test
