// One connection of the local client to one model network of the local
// machine-learning service. The socket lives on the connection's own network
// thread; the connection keeps the images submitted for the network, sends
// them one at a time (each only after the service has acknowledged the one
// before), ties the service's task identifiers to the task records and reports
// parameters, results, failed tasks and socket states by signal. The lines are
// parsed on the network thread (direct_ml_reader.h): only the service's own
// messages reach this object's thread, and a run of lines of no use drops the
// connection there.
//
// Images wait while the socket is not connected. When the connection is lost,
// an image not yet acknowledged is sent again after reconnecting, once: when
// the connection is lost again before it is acknowledged, its task fails (an
// image that makes the service drop the connection would otherwise hold up
// the network). Tasks the service had queued are reported failed: their
// results went with the connection.
#pragma once

#include <atomic>

#include <QAbstractSocket>
#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>

#include "toolkit/core/log_excerpt.h"
#include "ml/ml_service_io_def.h"
#include "ml/network_thread.h"

class DirectMLService;
class NetworkWorker;
struct task_info;

class DirectMLServiceConnection : public QObject
{
    Q_OBJECT
public:
    // service is the owning client and the Qt parent (null in tests).
    DirectMLServiceConnection(QString name, DirectMLService* service);
    ~DirectMLServiceConnection() override;

    // Both take effect at the next start.
    void setReconnectDelay(int milliseconds);
    void setMaxLineLength(qint64 bytes);

    const QString& connectionName() const { return name; }
    const QString& serverHost() const { return host; }
    quint16 serverPort() const { return port; }
    const QStringList& outputTypes() const { return supported_output_types; }

    bool isConnected() const;
    // "address:port" while connected, empty while not, "network-worker-not-started" without a worker.
    QString peerAddressText() const;
    // Images waiting or on their way, or results pending at the service.
    bool isBusy() const;

    // Forgets the task: its waiting image is dropped and a result for it will
    // not be reported. For an order that ended without one (time-out, handle
    // deleted), so the record may be freed.
    void abandon(task_info* info);

signals:
    void connectionStateChanged(QAbstractSocket::SocketState state);
    void parametersReceived(MLServiceIODef def);
    void resultReady(task_info* info, QJsonObject obj);
    // The task will get no result: the service reported an error for it or the connection was lost.
    void taskFailed(task_info* info, QString message);

public slots:
    void start(QString server, quint16 port, QStringList supported_output_types);
    void stop();
    void connectTo(QString server, quint16 port);
    void send(task_info* info, QByteArray data);

private slots:
    void networkStateChanged(QAbstractSocket::SocketState state);
    void sendTaskToServer();

private:
    struct waiting_image
    {
        task_info* task;
        QByteArray data;
        bool resent = false;  // sent once already, the connection lost before "queued"
    };
    struct failed_task
    {
        task_info* task;
        QString message;
    };

    void workerStarted(NetworkWorker* started);
    void workerStopped();
    void scheduleSend();
    void applyState(QAbstractSocket::SocketState state);
    void handleParameters(const QJsonObject& object);
    void handleError(const QJsonObject& object);
    void handleQueued(const QJsonObject& object);
    void handleResult(const QJsonObject& object);
    void reportFailures(const QList<failed_task>& failures);
    // Tells the worker the longest line to take for this output (none: before parameters).
    void limitReplies(const ml_service_output_def& output);
    // A message of the service, read on the network thread of `from`; length
    // is its line's, for the worker's count of lines not yet taken.
    void messageReady(NetworkWorker* from, const QJsonObject& message, qint64 length);

    DirectMLService* service;
    QString host;
    quint16 port = 0;
    QStringList supported_output_types;
    NetworkWorker* worker = nullptr;
    NetworkWorker::Settings worker_settings;
    NetworkThread network_thread;
    QAbstractSocket::SocketState last_state = QAbstractSocket::UnconnectedState;
    // Why the worker is dropping the connection, when it does so itself: the
    // tasks that go with the connection fail with it.
    QString drop_reason;

    mutable QMutex mutex;  // guards what follows
    QList<waiting_image> send_queue;
    std::atomic<task_info*> current_queueing_request{nullptr};
    // An image is on its way until its "queued" arrives, even when its task
    // has been abandoned meanwhile (current_queueing_request is then null).
    bool image_in_flight = false;
    QByteArray in_flight_data;
    bool in_flight_resent = false;
    QMap<QUuid, task_info*> pending_results;

    const QString name;
};
