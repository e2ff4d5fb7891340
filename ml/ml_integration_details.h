// The front's working state, shared with the tasks that queue records into
// it: the process, the client, the queue of records, the handles and tasks of
// the started records and the worker threads. It is the context of every
// relay between the workers and the client. GUI thread only.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QUuid>
#include <QVector>

#include "ml/enums.h"
#include "ml/task_info.h"

class MLServiceHandle;
class MLServiceInterface;
class TaskWorkerThread;

namespace zev
{
class ml_integration;
class ml_task_handle;

namespace ml_api
{
class ml_task;
}

class ml_integration_details : public QObject
{
    Q_OBJECT

public:
    explicit ml_integration_details(ml_integration* front);

    // The first idle thread in creation order; null when all are busy.
    TaskWorkerThread* idle_thread() const;
    // Hands the first waiting record to the thread; false when none waits or
    // the worker cannot be started.
    bool assign_next_task(TaskWorkerThread* thread);
    // Frees the record with its bitmaps.
    static void free_record(task_info* info);

    enums::MLProcess process = enums::MLProcess::CarBackgroundRemoval;
    MLServiceInterface* service = nullptr;
    QList<task_info*> pending;  // owned, first in first out
    QList<task_info*> running;
    QHash<task_info*, QPointer<ml_task_handle>> handles;
    QHash<task_info*, QPointer<ml_api::ml_task>> tasks;
    QVector<TaskWorkerThread*> threads;
    bool stopped = false;

private:
    void relay_order(task_info* info, enums::StableOrderCode order_code);
    void relay_parameters(enums::StableOrderCode order_code, task_info* info, const QUuid& id, MLServiceHandle* handle);
    void relay_result(enums::StableOrderCode order_code, task_info* info, const QUuid& id, MLServiceHandle* handle);
    void relay_submission(task_info* info, void* order_context, const QByteArray& data);
    void relay_progress(task_info* info);
    void task_done(TaskWorkerThread* thread, int worker_number, task_info* info);
    // Ends the record's task through its worker with the message.
    void fail_through_worker(task_info* info, const QString& message);

    ml_integration* front;
    // The order the record's worker is being served by, until the task ends.
    QHash<task_info*, QPointer<MLServiceHandle>> orders;
    // The steps each running record has reported, counted here on the GUI thread.
    QHash<task_info*, int> steps_reported;
};
}  // namespace zev
