// One client connection to a network of the stand-in service: sends the
// network's parameters, answers each image line with "queued" and later
// "result" (or misbehaves as the fault mode says).
#pragma once

#include <QByteArray>
#include <QImage>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpSocket>
#include <QTimer>

#include "tools/ml_standin/standin_options.h"

namespace ml_standin
{
class standin_session : public QObject
{
    Q_OBJECT
public:
    // Takes over the socket. first_connection: the first client of this network, which the close and long-line faults pick on.
    standin_session(QTcpSocket* socket, QString network, const options& settings, bool first_connection,
                    QObject* parent);

    // The "parameters" message of a network at the given edge length.
    static QJsonObject parameters(const QString& network, int size);

private:
    void read();
    void handle_line(const QByteArray& line);
    void answer_image(const QByteArray& encoded);
    // The "result" message for the decoded client image.
    QByteArray result_line(const QString& task, QImage image) const;
    void write_line(const QJsonObject& message);
    void write_raw(const QByteArray& bytes);
    void drain_outbox();
    // Keeps a few flood lines waiting in the socket, however fast the client reads.
    void top_up_flood();

    static constexpr qint64 max_line_length = 256 * 1024 * 1024;

    QPointer<QTcpSocket> socket;
    const QString network;
    const options settings;
    const bool first_connection;
    QByteArray buffer;
    QList<QByteArray> outbox;  // pieces still to write, in split-writes mode
    QTimer outbox_timer;
    bool closing = false;
};
}  // namespace ml_standin
