/*
 * Runs a small HTTP server on the loopback interface, inside the test's own thread and event loop,
 * so client code can be tested against chosen replies and faults. Bytes from a socket gather in a
 * per-socket buffer until a whole request is present; the request is then recorded, announced by a
 * signal and answered. The answer comes from a responder function or from a queue of prepared
 * responses, set per endpoint. Nothing moves unless events are processed, which waitUntil does
 * while it polls a condition.
 */
#include "tests/ml/stellon_server_fixture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

namespace stellon_test
{
namespace
{
const QByteArray api_prefix = "/api/v1/";
}

// The condition is tested before the deadline, so a result that arrives in the last round of
// events still counts, and a bound of 0 still gives one check.
bool waitUntil(const std::function<bool()>& condition, int bound_ms)
{
    QDeadlineTimer bound(bound_ms);
    while (!condition()) {
        if (bound.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        // Outside a running event loop, deferred deletions wait for this.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

QJsonObject ReceivedRequest::json() const
{
    return QJsonDocument::fromJson(body).object();
}

// "ok" is inserted last, so it replaces an "ok" already in members.
Response envelope(bool ok, const QJsonObject& members)
{
    QJsonObject object = members;
    object.insert(QStringLiteral("ok"), ok);
    Response response;
    response.body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    return response;
}

// A negative delay leaves "retry_delay" out of the reply altogether, while 0 is sent as a real
// value.
Response serviceError(int message_id, int retry_delay_ms)
{
    QJsonObject members{{"message_id", message_id}, {"message_text", QStringLiteral("try again")}};
    if (retry_delay_ms >= 0)
        members.insert(QStringLiteral("retry_delay"), retry_delay_ms);
    return envelope(false, members);
}

StandInServer::StandInServer()
{
    // Port 0 lets the system pick a free port, so the base URL can only be built after this call.
    if (!server.listen(QHostAddress::LocalHost, 0))
        qFatal("stand-in server cannot listen");
    connect(&server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = server.nextPendingConnection()) {
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                // Buffers are keyed by socket pointer; an entry left behind could be picked up by
                // a later socket at the same address. Deletion is deferred because this signal can
                // fire while the socket's own code is still on the stack.
                buffers.remove(socket);
                socket->deleteLater();
            });
        }
    });
}

QString StandInServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1/api/v1/").arg(port());
}

void StandInServer::script(const QString& endpoint, const Response& response)
{
    script(endpoint, QList<Response>{response});
}

// Replaces whatever the endpoint had before. The responder must go because answer() prefers it
// over a queue. An empty list leads to 404 replies.
void StandInServer::script(const QString& endpoint, const QList<Response>& responses)
{
    responders.remove(endpoint);
    QQueue<Response>& queue = scripts[endpoint];
    queue.clear();
    for (const Response& response : responses)
        queue.enqueue(response);
}

void StandInServer::respond(const QString& endpoint, Responder responder)
{
    scripts.remove(endpoint);
    responders.insert(endpoint, std::move(responder));
}

// Requests are recorded before they are answered, so silent, delayed and 404 ones count as well.
int StandInServer::count(const QString& endpoint) const
{
    int n = 0;
    for (const ReceivedRequest& request : received)
        n += request.endpoint == endpoint;
    return n;
}

// Binds a port and frees it again, so connecting to it should be refused as long as no other
// process takes it in between.
quint16 StandInServer::closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

void StandInServer::readFrom(QTcpSocket* socket)
{
    // Handlers of requestReceived run inside the loop below and may destroy the socket, so it is
    // checked again before further use.
    QPointer<QTcpSocket> alive(socket);
    QByteArray buffer = buffers.take(socket) + socket->readAll();
    for (;;) {
        const int header_end = buffer.indexOf("\r\n\r\n");
        if (header_end < 0) {
            // A partial request is stored only while connected; after the disconnect handler has
            // run, nothing would remove the entry.
            if (alive && socket->state() == QAbstractSocket::ConnectedState)
                buffers.insert(socket, buffer);
            return;
        }
        const QList<QByteArray> lines = buffer.left(header_end).split('\n');
        const QList<QByteArray> request_line = lines.value(0).trimmed().split(' ');
        ReceivedRequest request;
        request.method = request_line.value(0);
        for (int i = 1; i < lines.size(); ++i) {
            const int colon = lines[i].indexOf(':');
            if (colon > 0)
                request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
        }
        // A missing or non-numeric length counts as 0. With the header ending at offset 100 and a
        // length of 20, the request is complete at 124 bytes, the 4 being the blank-line
        // separator.
        const int length = request.headers.value("content-length", "0").toInt();
        if (buffer.size() < header_end + 4 + length) {
            if (alive && socket->state() == QAbstractSocket::ConnectedState)
                buffers.insert(socket, buffer);
            return;
        }
        request.body = buffer.mid(header_end + 4, length);
        // Bytes past this request stay in the buffer, so a second request that came in the same
        // read is handled by the next pass.
        buffer.remove(0, header_end + 4 + length);
        QByteArray path = request_line.value(1);
        // "/api/v1/abc" becomes "abc"; a path outside the prefix gets an empty endpoint name.
        request.endpoint = path.startsWith(api_prefix) ? QString::fromUtf8(path.mid(api_prefix.size())) : QString();
        received.append(request);
        emit requestReceived(request.endpoint);
        if (!alive)
            return;
        answer(socket, request);
    }
}

void StandInServer::answer(QTcpSocket* socket, const ReceivedRequest& request)
{
    Response response;
    auto found = scripts.find(request.endpoint);
    if (const Responder responder = responders.value(request.endpoint)) {
        response = responder(request);
    } else if (found == scripts.end() || found->isEmpty()) {
        response.status = 404;
        response.body = "{\"error\": \"not found\"}";
    } else {
        // The last response is never removed, so a queue of A, B answers A, B, B and so on, and a
        // single response repeats for good.
        response = found->size() > 1 ? found->dequeue() : found->head();
    }

    // The lambda may run later from a timer, so it holds a guarded pointer and its own copy of the
    // response.
    QPointer<QTcpSocket> target(socket);
    auto send = [target, response] {
        if (!target)
            return;
        switch (response.kind) {
        case Response::Silent:
            return;
        case Response::Close:
            // Closes from the event loop, not from within readFrom, and without writing a single
            // byte.
            QTimer::singleShot(0, target, [target] { target->disconnectFromHost(); });
            return;
        case Response::Drip: {
            // The huge length keeps the body unfinished while spaces trickle in, so the client
            // sees steady traffic but no end. The timer is a child of the socket and stops with
            // it.
            target->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 1000000000\r\n\r\n");
            auto* timer = new QTimer(target);
            QObject::connect(timer, &QTimer::timeout, target, [target, response] {
                target->write(QByteArray(response.drip_bytes, ' '));
            });
            timer->start(response.drip_interval_ms);
            return;
        }
        case Response::DripHeader: {
            // The blank line that ends the headers is never sent, so the client stays in the
            // header phase.
            target->write("HTTP/1.1 200 OK\r\n");
            auto* timer = new QTimer(target);
            QObject::connect(timer, &QTimer::timeout, target, [target, response] {
                target->write("X-Filler: " + QByteArray(response.drip_bytes, 'a') + "\r\n");
            });
            timer->start(response.drip_interval_ms);
            return;
        }
        case Response::Answer:
            break;
        }
        const QByteArray reason = response.status == 200 ? "OK" : "Status";
        target->write("HTTP/1.1 " + QByteArray::number(response.status) + " " + reason +
                      "\r\nContent-Type: application/json\r\nContent-Length: " +
                      QByteArray::number(response.body.size()) + "\r\n\r\n" + response.body);
    };
    // With the socket as context, a delayed send is dropped if the socket is destroyed first.
    // Without a delay the reply is written before readFrom looks at the next buffered request.
    if (response.delay_ms > 0)
        QTimer::singleShot(response.delay_ms, socket, send);
    else
        send();
}
}  // namespace stellon_test
