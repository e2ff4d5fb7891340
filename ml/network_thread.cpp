/*
 * Keeps one NetworkWorker alive on the stack of run(), publishing its address under the mutex from
 * just before the event loop starts until just after it ends.
 */
#include "ml/network_thread.h"

#include <QMutexLocker>

NetworkThread::NetworkThread(QObject* parent) : QThread(parent)
{
    setObjectName("Network Thread");
}

void NetworkThread::setWorkerSettings(NetworkWorker::Settings settings)
{
    QMutexLocker lock(&mutex);
    worker_settings = settings;
}

NetworkWorker* NetworkThread::currentWorker() const
{
    QMutexLocker lock(&mutex);
    return worker;
}

void NetworkThread::run()
{
    NetworkWorker::Settings settings;
    {
        QMutexLocker lock(&mutex);
        settings = worker_settings;
    }
    // Built here and not in the constructor, so that its socket and timer belong to this thread.
    NetworkWorker local_worker(settings);
    {
        QMutexLocker lock(&mutex);
        worker = &local_worker;
    }
    emit worker_started(&local_worker);
    exec();
    {
        QMutexLocker lock(&mutex);
        worker = nullptr;
    }
    emit worker_stopped();
}
