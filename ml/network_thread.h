// The thread that owns the socket of one connection to the local service:
// while it runs, its NetworkWorker exists on it.
#pragma once

#include <QMutex>
#include <QThread>

#include "ml/network_worker.h"

class NetworkThread : public QThread
{
    Q_OBJECT
public:
    explicit NetworkThread(QObject* parent);

    // Takes effect at the next start.
    void setWorkerSettings(NetworkWorker::Settings settings);
    // The worker of the running thread, null when none; any thread may ask.
    NetworkWorker* currentWorker() const;

signals:
    void worker_started(NetworkWorker* worker);
    void worker_stopped();

protected:
    void run() override;

private:
    mutable QMutex mutex;
    NetworkWorker::Settings worker_settings;
    NetworkWorker* worker = nullptr;
};
