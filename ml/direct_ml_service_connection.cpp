/*
 * Sends images to one network, one at a time, and matches the replies to their tasks. An image
 * moves from the send queue to the in-flight slot, then under the id from the service's "queued"
 * reply into the pending results, until a result or an error takes it out. Socket work and parsing
 * run on the network thread; messages are handled on this object's thread. A mutex guards the
 * queue, the in-flight state and the pending results, and is released before results or failures
 * are signalled, because slots may call back in.
 */
#include "ml/direct_ml_service_connection.h"

#include <memory>
#include <utility>

#include <QJsonDocument>
#include <QMutexLocker>
#include <QThread>
#include <QTimer>

#include "ml/direct_ml_reader.h"
#include "ml/direct_ml_service.h"
#include "ml/direct_ml_wire.h"
#include "ml/ml_direct_log.h"
#include "ml/ml_metatypes.h"
#include "ml/task_info.h"

namespace
{
// Accepts a null task, so that a failure can be logged whatever it names.
QString path_of(const task_info* task)
{
    return task ? task->image_file_path : QString();
}

// Without a message text the whole object stands in, so the user still sees what the service sent.
QString error_text(const QJsonObject& object)
{
    const QString message = object.value("message").toString();
    if (!message.isEmpty())
        return message;
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// An object from the service for a log line: an excerpt of its compact text.
QString excerpt_of(const QJsonObject& object)
{
    return zev::log_excerpt(QJsonDocument(object).toJson(QJsonDocument::Compact));
}
}  // namespace

DirectMLServiceConnection::DirectMLServiceConnection(QString connection_name, DirectMLService* owner)
    : QObject(owner), service(owner), network_thread(this), name(std::move(connection_name))
{
    register_ml_service_metatypes();
    // Connected before the thread can start, because the worker's start report is what triggers
    // the first connection attempt.
    connect(&network_thread, &NetworkThread::worker_started, this, &DirectMLServiceConnection::workerStarted);
    connect(&network_thread, &NetworkThread::worker_stopped, this, &DirectMLServiceConnection::workerStopped);
}

// A QThread must not be destroyed while it runs. Unlike stop(), this reports no state change and
// fails no tasks.
DirectMLServiceConnection::~DirectMLServiceConnection()
{
    if (network_thread.isRunning())
    {
        network_thread.quit();
        network_thread.wait();
    }
}

void DirectMLServiceConnection::setReconnectDelay(int milliseconds)
{
    worker_settings.reconnect_delay_ms = milliseconds;
    // The whole settings object is passed each time, so setting the delay keeps a line length set
    // earlier, and the other way round.
    network_thread.setWorkerSettings(worker_settings);
}

void DirectMLServiceConnection::setMaxLineLength(qint64 bytes)
{
    worker_settings.max_line_length = bytes;
    network_thread.setWorkerSettings(worker_settings);
}

void DirectMLServiceConnection::start(QString server, quint16 server_port, QStringList output_types)
{
    if (network_thread.isRunning())
        return;
    // With no worker yet this only stores the address; workerStarted() connects with it once the
    // thread has made one.
    connectTo(std::move(server), server_port);
    supported_output_types = std::move(output_types);
    network_thread.start(QThread::InheritPriority);
}

void DirectMLServiceConnection::stop()
{
    if (!network_thread.isRunning())
        return;
    network_thread.quit();
    network_thread.wait();
    // The worker is gone now, whatever queued reports of it are still on their way.
    worker = nullptr;
    // With the worker pointer null, the socket's own closing report would be ignored, so the state
    // is applied by hand. Without this the pending tasks would hear nothing of the end.
    if (last_state != QAbstractSocket::UnconnectedState)
        applyState(QAbstractSocket::UnconnectedState);
}

void DirectMLServiceConnection::connectTo(QString server, quint16 server_port)
{
    host = std::move(server);
    port = server_port;
    // The call goes through the event loop of the worker's thread, where its socket work belongs.
    if (worker)
        QMetaObject::invokeMethod(worker, "connectToHost", Q_ARG(QString, host), Q_ARG(ushort, port));
}

// Wires up a new worker and connects it. A second report of the same worker is ignored as well,
// since connecting the lambdas again would handle each line twice.
void DirectMLServiceConnection::workerStarted(NetworkWorker* started)
{
    // A report from a run that has ended since (stop, then start again) names a dead worker.
    if (started != network_thread.currentWorker() || started == worker)
        return;
    if (ml_direct_log().isInfoEnabled())
        qCInfo(ml_direct_log, "%s: Network worker started (t=%p)", qUtf8Printable(name),
               static_cast<void*>(QThread::currentThread()));
    worker = started;
    connect(worker, &NetworkWorker::stateChanged, this, &DirectMLServiceConnection::networkStateChanged,
            Qt::UniqueConnection);
    // The lines are read on the network thread: a service that floods the
    // connection with lines of no use keeps that thread busy, not the window's.
    const auto reader = std::make_shared<direct_ml_reader>(name);
    // The worker is the context object, so this lambda runs on its thread. The lambdas share
    // ownership of the reader, which therefore lives as long as they do.
    connect(worker, &NetworkWorker::lineReady, worker, [this, started, reader](const QByteArray& line) {
        QJsonObject message;
        switch (reader->read(line, message))
        {
        case direct_ml_reader::verdict::message:
            // Only the parsed object crosses to this object's thread. The raw line's length goes
            // along because messageReady() has to report that many bytes as taken.
            QMetaObject::invokeMethod(
                this, [this, started, message, length = qint64(line.size())] { messageReady(started, message, length); },
                Qt::QueuedConnection);
            return;
        case direct_ml_reader::verdict::unusable:
            started->lineTaken(line.size());
            return;
        case direct_ml_reader::verdict::drop_connection:
            started->lineTaken(line.size());
            // Reaches the connection before the state change that the drop reports.
            QMetaObject::invokeMethod(
                this,
                [this, started, why = reader->drop_reason()] {
                    // A reason from an earlier worker must not explain the loss of the present
                    // connection.
                    if (started == worker)
                        drop_reason = why;
                },
                Qt::QueuedConnection);
            started->dropConnection();
            return;
        }
    });
    // Also runs on the worker's thread, so the reader is used from one thread and needs no lock.
    connect(worker, &NetworkWorker::stateChanged, worker, [reader](QAbstractSocket::SocketState state) {
        if (state == QAbstractSocket::UnconnectedState)
            reader->connection_ended();
    });
    connect(
        worker, &NetworkWorker::lineTooLong, this,
        [this](qlonglong limit) {
            drop_reason = QStringLiteral("The machine-learning service sent a reply of more than %1 bytes; the "
                                         "connection was dropped.")
                              .arg(limit);
        },
        Qt::UniqueConnection);
    // No parameters have arrived yet, so the limit is worked out from an empty output definition.
    limitReplies({});
    // Connecting comes last, when the signals are hooked up and the first line limit has been
    // posted.
    QMetaObject::invokeMethod(worker, "connectToHost", Q_ARG(QString, host), Q_ARG(ushort, port));
}

void DirectMLServiceConnection::workerStopped()
{
    // A late stop report can arrive after a restart; a current worker then exists and must be
    // kept.
    if (!network_thread.currentWorker())
        worker = nullptr;
}

// Goes by the last state applied on this object's thread, which can lag behind the socket.
bool DirectMLServiceConnection::isConnected() const
{
    return worker && last_state == QAbstractSocket::ConnectedState;
}

QString DirectMLServiceConnection::peerAddressText() const
{
    if (!worker)
        return QStringLiteral("network-worker-not-started");
    return worker->peerAddressText();
}

// Counts an image at each stage: waiting, sent but unacknowledged, or acknowledged and awaiting
// its result. An abandoned image still counts while it is in flight.
bool DirectMLServiceConnection::isBusy() const
{
    QMutexLocker lock(&mutex);
    return !pending_results.isEmpty() || !send_queue.isEmpty() || image_in_flight;
}

void DirectMLServiceConnection::send(task_info* info, QByteArray data)
{
    QMutexLocker lock(&mutex);
    send_queue.append({info, std::move(data)});
    // This only posts a timer event, so sendTaskToServer() takes the mutex after this call has
    // released it.
    scheduleSend();
}

// Forgets a task at whatever stage it is, without telling the service or emitting a failure.
void DirectMLServiceConnection::abandon(task_info* info)
{
    if (!info)
        return;
    QMutexLocker lock(&mutex);
    // Runs backwards, so a removal does not shift the entries still to be checked.
    for (int i = send_queue.size() - 1; i >= 0; --i)
        if (send_queue.at(i).task == info)
            send_queue.removeAt(i);
    task_info* expected = info;
    // Clears the slot only if the image in flight belongs to this task. image_in_flight stays set,
    // because the service still owes that image an answer; sending another now would pair the
    // answer with the wrong image.
    current_queueing_request.compare_exchange_strong(expected, nullptr);
    for (auto entry = pending_results.begin(); entry != pending_results.end();)
        entry = entry.value() == info ? pending_results.erase(entry) : std::next(entry);
}

void DirectMLServiceConnection::scheduleSend()
{
    QTimer::singleShot(0, this, &DirectMLServiceConnection::sendTaskToServer);
}

void DirectMLServiceConnection::sendTaskToServer()
{
    QMutexLocker lock(&mutex);
    // The "queued" reply gives a new id but does not say for which image, so a second image must
    // wait until the first is acknowledged.
    if (send_queue.isEmpty() || image_in_flight)
        return;
    // Images wait for the connection; it sends them once it is up.
    if (!isConnected())
        return;
    waiting_image next = send_queue.takeFirst();
    task_info* expected = nullptr;
    current_queueing_request.compare_exchange_strong(expected, next.task);
    image_in_flight = true;
    // Remembered with the image, so that a second loss of the connection fails it instead of
    // queueing it once more.
    in_flight_resent = next.resent;
    const QByteArray line = direct_ml_wire::image_line(next.data);
    // The line is built first, since this moves the image out. The copy is kept until the service
    // answers, for sending it again.
    in_flight_data = std::move(next.data);
    QMetaObject::invokeMethod(worker, "write", Qt::QueuedConnection, Q_ARG(QByteArray, line));
}

void DirectMLServiceConnection::networkStateChanged(QAbstractSocket::SocketState state)
{
    // Reports still on their way from a worker that has been stopped are stale.
    if (!worker)
        return;
    applyState(state);
}

// Any state but connected clears the in-flight image and the pending results. Tasks to fail are
// collected under the mutex and reported after it is released.
void DirectMLServiceConnection::applyState(QAbstractSocket::SocketState state)
{
    last_state = state;
    QList<failed_task> failures;
    if (state == QAbstractSocket::ConnectedState)
    {
        scheduleSend();
    }
    else
    {
        // The next connection starts without the network's parameters.
        limitReplies({});
        // Taken and cleared in one step, so a reason explains one loss and not the next.
        const QString reason = std::exchange(drop_reason, QString());
        QMutexLocker lock(&mutex);
        if (image_in_flight)
        {
            // Not acknowledged, so possibly never received: send it again on
            // the next connection, but only once.
            if (task_info* task = current_queueing_request.exchange(nullptr))
            {
                if (in_flight_resent)
                    failures.append({task, !reason.isEmpty() ? reason
                                                             : QStringLiteral("The connection to the machine-learning "
                                                                              "service was lost twice while the image "
                                                                              "was being sent.")});
                else
                    send_queue.prepend({task, in_flight_data, true});
            }
            // Cleared even when the task was abandoned and nothing is sent again; otherwise the
            // queue would stay blocked on the next connection.
            image_in_flight = false;
            in_flight_resent = false;
            in_flight_data.clear();
        }
        const QString lost = !reason.isEmpty() ? reason
                                               : QStringLiteral("The connection to the machine-learning service was "
                                                                "lost before the result arrived.");
        // An acknowledged image is not sent again: its task fails with the drop reason or the
        // general text.
        for (task_info* task : qAsConst(pending_results))
            failures.append({task, lost});
        pending_results.clear();
    }
    // The state goes out before the failures, so the service has already withdrawn this network's
    // definition when it ends the failed orders.
    emit connectionStateChanged(state);
    reportFailures(failures);
}

void DirectMLServiceConnection::limitReplies(const ml_service_output_def& output)
{
    // Without a worker there is nothing to limit; workerStarted() sets the limit again for the
    // next one.
    if (worker)
        QMetaObject::invokeMethod(worker, "setLineLimit", Qt::QueuedConnection,
                                  Q_ARG(qlonglong, direct_ml_wire::max_reply_length(output)));
}

// Must be called without the mutex held: a slot may call send(), abandon() or isBusy(), which lock
// it.
void DirectMLServiceConnection::reportFailures(const QList<failed_task>& failures)
{
    for (const failed_task& failure : failures)
    {
        qCWarning(ml_direct_log, "%s: Task for %s failed: %s", qUtf8Printable(name),
                  qUtf8Printable(path_of(failure.task)), qUtf8Printable(failure.message));
        emit taskFailed(failure.task, failure.message);
    }
}

void DirectMLServiceConnection::messageReady(NetworkWorker* from, const QJsonObject& message, qint64 length)
{
    // Messages still on their way from a stopped worker belong to a
    // connection whose end has been reported already.
    if (!worker || from != worker)
        return;
    // Taken now: the worker hands on the next lines while this one is
    // handled, and a handler may stop the worker.
    worker->lineTaken(length);
    // The reader lets four types through, so whatever is not one of the first three is a result.
    const QString type = message.value("type").toString();
    if (type == QLatin1String("parameters"))
        handleParameters(message);
    else if (type == QLatin1String("error"))
        handleError(message);
    else if (type == QLatin1String("queued"))
        handleQueued(message);
    else
        handleResult(message);
}

void DirectMLServiceConnection::handleParameters(const QJsonObject& object)
{
    // Invalid parameters are only logged. The earlier line limit stays, and since no signal is
    // sent the service records no definition from them.
    if (const auto definition = MLServiceIODef::fromJson(ml_direct_log(), object, name, "input", "output"))
    {
        limitReplies(definition->output);
        emit parametersReceived(*definition);
    }
    else
        qCCritical(ml_direct_log, "%s: Received invalid parameters: %s", qUtf8Printable(name),
                   qUtf8Printable(excerpt_of(object)));
}

void DirectMLServiceConnection::handleError(const QJsonObject& object)
{
    qCWarning(ml_direct_log, "%s: Received error %s", qUtf8Printable(name), qUtf8Printable(excerpt_of(object)));
    // An error names no task, or one the service has queued; without a name it
    // answers the image on its way, which the service has then refused. One
    // that names a task no longer pending (answered or abandoned) concerns no
    // image here.
    QList<failed_task> failures;
    const QString message =
        QStringLiteral("The machine-learning service reported an error: ") + zev::log_excerpt(error_text(object));
    {
        QMutexLocker lock(&mutex);
        if (object.contains("task"))
        {
            // take() answers null for an id that is not pending, so such an error is logged above
            // but fails no task.
            if (task_info* task = pending_results.take(direct_ml_wire::task_id(object)))
                failures.append({task, message});
        }
        else if (image_in_flight)
        {
            if (task_info* task = current_queueing_request.exchange(nullptr))
                failures.append({task, message});
            // Done even if the task was abandoned: the service has answered, so the next image may
            // go.
            image_in_flight = false;
            in_flight_resent = false;
            in_flight_data.clear();
            scheduleSend();
        }
    }
    reportFailures(failures);
}

void DirectMLServiceConnection::handleQueued(const QJsonObject& object)
{
    QMutexLocker lock(&mutex);
    // An acknowledgement with no image in flight has nothing to be matched with, so its id is not
    // recorded.
    if (!image_in_flight)
    {
        qCCritical(ml_direct_log,
                   "%s: current_queueing_request wasn't set when receiving queue response from ML service.",
                   qUtf8Printable(name));
        return;
    }
    // Null when the task was abandoned after sending. The id is then not filed, and its result is
    // later dropped as not pending.
    task_info* task = current_queueing_request.exchange(nullptr);
    image_in_flight = false;
    in_flight_resent = false;
    in_flight_data.clear();
    if (task)
    {
        // From here the id alone identifies the task, so results may come back in any order.
        pending_results.insert(direct_ml_wire::task_id(object), task);
        if (ml_direct_log().isDebugEnabled())
            qCDebug(ml_direct_log, "%s: Queued image %s as %s... (%d results are pending)", qUtf8Printable(name),
                    qUtf8Printable(task->image_file_path), qUtf8Printable(object.value("task").toString()),
                    int(pending_results.size()));
    }
    scheduleSend();
}

void DirectMLServiceConnection::handleResult(const QJsonObject& object)
{
    const QUuid id = direct_ml_wire::task_id(object);
    task_info* task = nullptr;
    {
        QMutexLocker lock(&mutex);
        // The lock covers only this lookup, so resultReady is emitted without it. Taking the entry
        // out also means that a second result with the same id is dropped.
        task = pending_results.take(id);
    }
    if (!task)
    {
        qCWarning(ml_direct_log) << qUtf8Printable(name + ":") << "Dropped a result for task" << id
                                 << "which is not pending";
        return;
    }
    qCDebug(ml_direct_log) << qUtf8Printable(name + ":") << "Received result for task" << id << task->image_file_path;
    emit resultReady(task, object);
}
