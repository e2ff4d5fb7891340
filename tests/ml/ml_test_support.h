// Helpers of the machine-learning client tests: an in-process service double
// the test drives byte by byte, a capture of log messages, and waiting on
// conditions. The stand-in service as a child process is in
// tests/support/standin_service.h.
#pragma once

#include <functional>
#include <memory>

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtGlobal>

namespace ml_test
{
// Runs the event loop until the condition holds; false after the bound.
bool wait_for(const std::function<bool()>& condition, int timeout_ms = 20000);

// A loopback port on which nothing listens (at least at the time of asking).
quint16 unused_port();

// A service double on 127.0.0.1: accepts clients (the newest one is current),
// collects the lines it receives and writes whatever the test gives it.
class fake_service
{
public:
    fake_service();
    ~fake_service();

    quint16 port() const { return server.serverPort(); }
    int connection_count() const { return connections; }
    bool wait_for_connection(int count = 1);
    // Waits for the next line from the current client, without its line feed; empty on time-out.
    QByteArray next_line();
    QList<QByteArray> received_lines() const { return lines; }
    void write(const QByteArray& bytes);
    void close_client();

private:
    QTcpServer server;
    QPointer<QTcpSocket> client;
    QByteArray buffer;
    QList<QByteArray> lines;
    int lines_taken = 0;
    int connections = 0;
};

// Collects the messages of the logging category "ml.direct" (and the default one) while it lives.
class message_capture
{
public:
    message_capture();
    ~message_capture();

    QStringList messages() const;
    bool contains(const QString& text) const;
    int count(const QString& text) const;
};

// A "parameters" line of a network with the given edge length.
QByteArray parameters_line(int size = 512, const QString& output_type = "segmentation_result");
}  // namespace ml_test
