#include "ml/task_worker_thread.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include "ml/task_worker.h"

namespace
{
struct registry
{
    QMutex mutex;
    QHash<const TaskWorkerThread*, task_info*> busy;
    QHash<const task_info*, TaskWorker*> workers;
    // The last worker made for each thread, until it is deleted.
    QHash<const TaskWorkerThread*, TaskWorker*> made;
};

registry& shared()
{
    static registry instance;
    return instance;
}
}  // namespace

TaskWorkerThread::TaskWorkerThread(QObject* parent) : QThread(parent) {}

TaskWorkerThread::~TaskWorkerThread()
{
    quit();
    wait();
    TaskWorker* left_over = nullptr;
    {
        QMutexLocker lock(&shared().mutex);
        shared().busy.remove(this);
        left_over = shared().made.take(this);
        if (left_over)
            shared().workers.remove(left_over->task());
    }
    // The thread has ended, so nothing runs on a worker left here any more.
    delete left_over;
}

bool TaskWorkerThread::is_busy(const TaskWorkerThread* thread)
{
    QMutexLocker lock(&shared().mutex);
    return shared().busy.contains(thread);
}

TaskWorker* TaskWorkerThread::worker_for(const task_info* info)
{
    QMutexLocker lock(&shared().mutex);
    return shared().workers.value(info);
}

void TaskWorkerThread::forget_worker(const task_info* info)
{
    QMutexLocker lock(&shared().mutex);
    shared().workers.remove(info);
}

TaskWorker* TaskWorkerThread::workOn(task_info* info)
{
    auto* worker = new TaskWorker(info);
    {
        QMutexLocker lock(&shared().mutex);
        shared().busy.insert(this, info);
        shared().workers.insert(info, worker);
        shared().made.insert(this, worker);
    }
    // Runs here, on this object's thread, after the worker has ended. The
    // worker is deleted from here rather than from its own thread so that a
    // pointer the front has just looked up cannot go stale under it.
    connect(worker, &TaskWorker::done, this, [this, worker](task_info* ended) {
        {
            QMutexLocker lock(&shared().mutex);
            if (shared().busy.value(this) == ended)
                shared().busy.remove(this);
            if (shared().workers.value(ended) == worker)
                shared().workers.remove(ended);
            if (shared().made.value(this) == worker)
                shared().made.remove(this);
        }
        worker->deleteLater();
    });
    worker->moveToThread(this);
    return worker;
}
