/*
 * Implements the test helpers on top of the Qt event loop: a TCP service double, a log capture and
 * the waiting they rely on. The double does its work in slots on the thread that created it, so
 * connections and lines come in only while that thread runs its event loop, normally inside
 * wait_for. Received bytes gather in a buffer, are cut into lines and are then taken one by one by
 * the test. The log capture keeps its state in globals, because a Qt message handler is a plain
 * function.
 */
#include "tests/ml/ml_test_support.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>
#include <QTest>

namespace ml_test
{
bool wait_for(const std::function<bool()>& condition, int timeout_ms)
{
    return QTest::qWaitFor(condition, timeout_ms);
}

quint16 unused_port()
{
    // Port 0 lets the system choose a free port. The server closes when it goes out of scope,
    // which frees the port again before the caller uses the number.
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

fake_service::fake_service()
{
    server.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server, &QTcpServer::newConnection, [this] {
        // One signal may stand for several waiting connections, so the queue is emptied each time.
        while (QTcpSocket* socket = server.nextPendingConnection())
        {
            ++connections;
            if (client)
                client->deleteLater();
            client = socket;
            // The buffer belongs to the current client; a partial line of the previous one must
            // not be joined to the new client's first line.
            buffer.clear();
            QObject::connect(socket, &QTcpSocket::readyRead, [this, socket] {
                // A replaced socket lives on until its deferred deletion, and what it still
                // delivers is ignored.
                if (socket != client)
                    return;
                buffer += socket->readAll();
                // With "ab\ncd" in the buffer, end is 2: "ab" becomes a line, three bytes are
                // removed, and "cd" waits for its line feed.
                for (int end = buffer.indexOf('\n'); end >= 0; end = buffer.indexOf('\n'))
                {
                    lines.append(buffer.left(end));
                    buffer.remove(0, end + 1);
                }
            });
        }
    });
}

// The socket's slot uses buffer and lines, which are destroyed before the server that owns the
// socket, so the client is deleted here while they still exist.
fake_service::~fake_service()
{
    server.close();
    delete client;
}

bool fake_service::wait_for_connection(int count)
{
    return wait_for([&] { return connections >= count && client; });
}

QByteArray fake_service::next_line()
{
    if (!wait_for([&] { return lines.size() > lines_taken; }))
        return {};
    // Lines are counted as taken, not removed, so received_lines still returns the whole history.
    return lines.at(lines_taken++);
}

void fake_service::write(const QByteArray& bytes)
{
    if (!client)
        return;
    client->write(bytes);
    client->flush();
}

void fake_service::close_client()
{
    // Aborting closes at once and discards data not yet written, which the peer sees as a lost
    // connection.
    if (client)
        client->abort();
}

namespace
{
// Guards the captured messages, since the handler runs on whichever thread logs.
QMutex captured_mutex;
QStringList captured;
// There is room for one earlier handler, so captures must not overlap: a second one would save
// capture_handler itself as the handler to restore.
QtMessageHandler previous_handler = nullptr;

void capture_handler(QtMsgType, const QMessageLogContext&, const QString& message)
{
    QMutexLocker lock(&captured_mutex);
    captured.append(message);
}
}  // namespace

message_capture::message_capture()
{
    {
        // The lock covers the clearing alone and is released before the handler is installed, as
        // the handler takes the same mutex.
        QMutexLocker lock(&captured_mutex);
        captured.clear();
    }
    QLoggingCategory::setFilterRules("ml.direct.debug=true");
    previous_handler = qInstallMessageHandler(capture_handler);
}

message_capture::~message_capture()
{
    qInstallMessageHandler(previous_handler);
    QLoggingCategory::setFilterRules(QString());
}

QStringList message_capture::messages() const
{
    QMutexLocker lock(&captured_mutex);
    return captured;
}

bool message_capture::contains(const QString& text) const
{
    return count(text) > 0;
}

// Counts messages, not occurrences: a message that contains the text twice counts once.
int message_capture::count(const QString& text) const
{
    int found = 0;
    for (const QString& message : messages())
        found += message.contains(text) ? 1 : 0;
    return found;
}

QByteArray parameters_line(int size, const QString& output_type)
{
    const QJsonObject message{
        {"type", "parameters"},
        {"input", QJsonObject{{"image_type", "image_rgb"}, {"image_size", QJsonArray{size, size}},
                              {"parameters", QJsonObject{{"set_alpha_mask_to_0_below", 5}}}}},
        {"output", QJsonObject{{"output_type", output_type}}},
    };
    // Compact JSON holds no raw line feed, so the one appended here is the only one and the
    // message is exactly one line.
    return QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n';
}
}  // namespace ml_test
