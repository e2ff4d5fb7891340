// The threads on which machine-learning tasks run their steps, one task per
// thread at a time. Which thread works on which task record, and which worker
// carries which record, is class-wide state under one mutex, so the front can
// find an idle thread and deliver a service answer to the right worker.
#pragma once

#include <QThread>

class TaskWorker;
struct task_info;

class TaskWorkerThread : public QThread
{
    Q_OBJECT

public:
    explicit TaskWorkerThread(QObject* parent = nullptr);
    // Ends the event loop and waits for it when the owner has not; a worker
    // left on the thread is deleted with it.
    ~TaskWorkerThread() override;

    // True while the thread works on a record.
    static bool is_busy(const TaskWorkerThread* thread);
    // The worker that carries info, or null once it has ended (or never was).
    // A worker is deleted only from the thread this object lives on, so a
    // worker found here stays alive until that thread returns to its event loop.
    static TaskWorker* worker_for(const task_info* info);

public slots:
    // Makes the record's worker, marks this thread busy with it and moves the
    // worker here. Call from the thread this object lives on; start the worker
    // by invoking its slot "start" queued once connected to it.
    TaskWorker* workOn(task_info* info);

private:
    friend class TaskWorker;
    // Called by a worker on its own thread right before it reports its end, so
    // that no answer is routed to it from then on.
    static void forget_worker(const task_info* info);
};
