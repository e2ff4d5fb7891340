/*
 * Takes each task record from the waiting list to a worker thread and relays between that worker
 * and the service client. assign_next_task() moves a record from pending to running and connects
 * the worker's signals; orders, image data and progress then arrive here as queued calls, and
 * answers go back as queued invocations. The maps of handles, tasks, orders and step counts are
 * keyed by the record's address, so its entries must go before it is freed. task_done() does this,
 * reports the outcome and looks for more work for the thread.
 */
#include "ml/ml_integration_details.h"

#include <QFileInfo>
#include <QMetaObject>
#include <QTimer>

#include <FreeImage.h>

#include "ml/ml_service_handle.h"
#include "ml/ml_service_interface.h"
#include "ml/ml_task.h"
#include "ml/ml_task_handle.h"
#include "ml/task_worker.h"
#include "ml/task_worker_thread.h"

namespace zev
{
ml_integration_details::ml_integration_details(ml_integration* owner) : front(owner) {}

// Picks the first idle thread in list order. With all of them busy the result is null, which
// assign_next_task() answers with false, leaving the record waiting.
TaskWorkerThread* ml_integration_details::idle_thread() const
{
    for (TaskWorkerThread* thread : threads)
        if (!TaskWorkerThread::is_busy(thread))
            return thread;
    return nullptr;
}

// Unloads both bitmaps with the record, so whoever needs the result must have taken it before this
// call.
void ml_integration_details::free_record(task_info* info)
{
    if (info->original_image)
        FreeImage_Unload(info->original_image);
    if (info->result_mask)
        FreeImage_Unload(info->result_mask);
    delete info;
}

bool ml_integration_details::assign_next_task(TaskWorkerThread* thread)
{
    if (pending.isEmpty() || !thread)
        return false;
    const int worker_number = threads.indexOf(thread);
    // Oldest request first. From here the record belongs to the running list, which the front's
    // destructor frees if the task never gets to task_done().
    task_info* info = pending.takeFirst();
    running.append(info);
    qDebug("Assigning %s to worker %d (task %s).", qUtf8Printable(QFileInfo(info->image_file_path).fileName()),
           worker_number, qUtf8Printable(info->id.toString()));

    TaskWorker* worker = thread->workOn(info);
    // First, on the worker's thread as it ends, before the answer is queued
    // here: what the window's thread would otherwise do as it takes it.
    connect(
        worker, &TaskWorker::done, worker, [](task_info* ended) { ml_api::hand_over_result(*ended); },
        Qt::DirectConnection);
    // This object is the context of this and the following connections, so their lambdas run on
    // its thread and the maps need no lock.
    connect(
        worker, &TaskWorker::done, this,
        [this, thread, worker_number](task_info* ended) { task_done(thread, worker_number, ended); },
        Qt::QueuedConnection);
    connect(
        worker, &TaskWorker::step_done, this, [this](task_info* task, task_step) { relay_progress(task); },
        Qt::QueuedConnection);
    connect(
        worker, &TaskWorker::create_new_order_at_service, this,
        [this](task_info* task, enums::StableOrderCode order_code) { relay_order(task, order_code); },
        Qt::QueuedConnection);
    connect(
        worker, &TaskWorker::submit_data_to_service, this,
        [this](task_info* task, void* order_context, QByteArray data) { relay_submission(task, order_context, data); },
        Qt::QueuedConnection);
    // Queued last, so the worker starts on its own thread with every connection above in place.
    return QMetaObject::invokeMethod(worker, "start", Qt::QueuedConnection);
}

// The failure goes to the worker instead of straight to task_done(), which only the worker's done
// signal calls. A record without a worker has nobody to tell, so nothing happens.
void ml_integration_details::fail_through_worker(task_info* info, const QString& message)
{
    TaskWorker* worker = TaskWorkerThread::worker_for(info);
    if (!worker)
        return;
    QMetaObject::invokeMethod(worker, "service_error", Qt::QueuedConnection, Q_ARG(QString, message));
}

void ml_integration_details::relay_order(task_info* info, enums::StableOrderCode order_code)
{
    // A client that is gone and a client that refuses the order both end up in the branch below.
    MLServiceHandle* handle = service ? service->createNewOrder(order_code, info) : nullptr;
    if (!handle)
    {
        qCritical("ml_service->sendToService returned nullptr handle.");
        // Without an order nothing would ever answer the worker: end its task,
        // saying why when the client knows.
        QString message = service ? service->whyNoOrder() : QString();
        if (message.isEmpty())
            message = QStringLiteral("The machine-learning service took no order for %1.")
                          .arg(MLServiceInterface::orderCodeName(order_code));
        else
            qCritical("%s", qUtf8Printable(message));
        fail_through_worker(info, message);
        return;
    }
    // One current order per record: a newer one replaces the entry, and late answers to the older
    // handle then fail the comparison in the relays.
    orders.insert(info, handle);
    // The record may be gone when a late answer comes: only its id is read then.
    const QUuid id = info->id;
    connect(handle, &MLServiceHandle::params_ready, this,
            [this, order_code, info, id](MLServiceHandle* ready) { relay_parameters(order_code, info, id, ready); });
    connect(handle, &MLServiceHandle::finished, this,
            [this, order_code, info, id](MLServiceHandle* ended) { relay_result(order_code, info, id, ended); });
}

void ml_integration_details::relay_parameters(enums::StableOrderCode order_code, task_info* info, const QUuid& id,
                                              MLServiceHandle* handle)
{
    TaskWorker* worker = TaskWorkerThread::worker_for(info);
    // The record is used only as a key here, not read. The message names the worker, but it is
    // also logged when the worker exists and the handle is no longer the record's current order.
    if (!worker || orders.value(info) != handle)
    {
        qCritical("%s: Failed to get worker for task %s.",
                  qUtf8Printable(MLServiceInterface::orderCodeName(order_code)), qUtf8Printable(id.toString()));
        return;
    }
    // The handle travels as an opaque pointer and comes back as order_context with the image data,
    // where relay_submission() compares it with the current order.
    QMetaObject::invokeMethod(worker, "params_from_ml_service", Qt::QueuedConnection,
                              Q_ARG(enums::StableOrderCode, order_code),
                              Q_ARG(ml_service_input_def, handle->definition.input),
                              Q_ARG(void*, static_cast<void*>(handle)));
}

void ml_integration_details::relay_result(enums::StableOrderCode order_code, task_info* info, const QUuid& id,
                                          MLServiceHandle* handle)
{
    // Deferred, because this runs inside the handle's own signal; placed first, so that the early
    // returns release it too. The handle stays valid until control is back in the event loop.
    handle->deleteLater();
    TaskWorker* worker = TaskWorkerThread::worker_for(info);
    if (!worker || orders.value(info) != handle)
    {
        qCritical("%s: Failed to get worker for task %s.",
                  qUtf8Printable(MLServiceInterface::orderCodeName(order_code)), qUtf8Printable(id.toString()));
        return;
    }
    // The order is over: an image still on its way for it is not sent.
    orders.remove(info);
    if (!handle->ok)
    {
        // The order's own message says why; its empty result would only
        // make the worker report missing boxes.
        const QString message = handle->error_message.isEmpty()
                                    ? QStringLiteral("The machine-learning service failed on the order for %1.")
                                          .arg(MLServiceInterface::orderCodeName(order_code))
                                    : handle->error_message;
        // Read on this thread when the task's end is told.
        info->service_gave_no_answer = handle->unanswered;
        QMetaObject::invokeMethod(worker, "service_error", Qt::QueuedConnection, Q_ARG(QString, message));
        return;
    }
    // A queued invocation copies its arguments, so the result outlives the handle.
    QMetaObject::invokeMethod(worker, "data_from_ml_service", Qt::QueuedConnection,
                              Q_ARG(enums::StableOrderCode, order_code),
                              Q_ARG(ml_service_output_def, handle->definition.output),
                              Q_ARG(QJsonObject, handle->result));
}

void ml_integration_details::relay_submission(task_info* info, void* order_context, const QByteArray& data)
{
    MLServiceHandle* handle = orders.value(info);
    // Only the addresses are compared, so a context whose handle is already deleted is not
    // dereferenced.
    if (!service || !handle || static_cast<void*>(handle) != order_context)
    {
        fail_through_worker(info, QStringLiteral("The order of this image ended before the image could be sent."));
        return;
    }
    service->submitOrderData(handle, data);
}

void ml_integration_details::relay_progress(task_info* info)
{
    // A missing entry starts at 0, so the third step of five reports progress(3, 5). Steps are
    // counted even when the handle is gone.
    const int steps_done = ++steps_reported[info];
    if (ml_task_handle* handle = handles.value(info))
        emit handle->progress(steps_done, info->steps_total);
}

void ml_integration_details::task_done(TaskWorkerThread* thread, int worker_number, task_info* info)
{
    // Held as guarded pointers, because slots run by the signals below may delete the handle or
    // the task.
    const QPointer<ml_task_handle> handle = handles.take(info);
    const QPointer<ml_api::ml_task> task = tasks.take(info);
    // A later record may be allocated at the same address and must start counting from 0.
    steps_reported.remove(info);
    // An order still open belongs to no task any more: drop it and its answers.
    if (const QPointer<MLServiceHandle> order = orders.take(info))
    {
        // Cut off first: the order lives on until the event loop deletes it, and an answer in
        // between would reach relays holding a freed record.
        disconnect(order, nullptr, this, nullptr);
        order->deleteLater();
    }

    qInfo("Worker %d is done with %s (task %s). error='%s'.", worker_number, qUtf8Printable(info->image_file_path),
          qUtf8Printable(info->id.toString()), qUtf8Printable(info->error));
    // Otherwise the front's destructor would free the record a second time.
    running.removeAll(info);

    // The error text alone decides between failure and success; cancelled only selects the kind of
    // failure.
    if (!info->error.isEmpty())
    {
        if (handle)
        {
            // Set before the signal, so that slots can read it. A cancelled task does not count as
            // unanswered, even if the service gave no answer.
            handle->no_answer_in_time = !info->cancelled && info->service_gave_no_answer;
            emit handle->finished(false);
        }
        // Tested again, since a slot of finished may have deleted the handle.
        if (handle)
        {
            if (info->cancelled)
                emit handle->failed(ml_task_error::cancelled, QString());
            else
                emit handle->failed(ml_task_error::task_failed, info->error);
        }
    }
    else
    {
        // Prefers the result prepared on the worker's thread. The bare mask pointer is the
        // fallback, and free_record() below unloads that mask, so this has to come first.
        if (task)
            task->set_result(info->handed_result.has_value() ? std::move(info->handed_result)
                                                             : std::any(info->result_mask));
        if (handle)
            emit handle->finished(true);
    }
    free_record(info);

    // Runs from the event loop, after the slots called above have returned, so requests they put
    // in the waiting list can be picked up too.
    QTimer::singleShot(0, this, [this, thread] {
        // Another record may have reached the thread in the meantime.
        if (!TaskWorkerThread::is_busy(thread))
            assign_next_task(thread);
    });
}
}  // namespace zev
