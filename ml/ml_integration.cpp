/*
 * Makes the service client from a connection string, starts the worker threads and turns each
 * request into a task with a handle. start() brings up threads only once a client has been made;
 * requests before that or after stop() get null. The details object holds what these steps share:
 * the client, the waiting and running records and the threads. Shutting down goes in a fixed
 * order: client, waiting records, threads, and last, in the destructor, the records that were
 * still running.
 */
#include "ml/ml_integration.h"

#include <QTimer>

#include "ml/direct_ml_service.h"
#include "ml/ml_connection_string.h"
#include "ml/ml_integration_details.h"
#include "ml/ml_metatypes.h"
#include "ml/ml_task.h"
#include "ml/ml_task_handle.h"
#include "ml/stellon_ml_service.h"
#include "ml/task_worker_thread.h"
#include "toolkit/metadata/metadata_spec_list.h"

namespace zev
{
namespace
{
// A static inside the function is constructed on first use, so the setup can be stored however
// early the caller runs.
ml_integration::client_setup& default_client_setup()
{
    static ml_integration::client_setup setup;
    return setup;
}

// The value 3 has no name in integration_status and is passed on by number; an enum whose largest
// enumerator is 2 can still hold it. Unknown values count as unavailable.
ml_integration::integration_status status_of(MLServiceInterface::ServiceStatus status)
{
    switch (int(status))
    {
        case 0:
            return ml_integration::unavailable;
        case 1:
            return ml_integration::ready;
        case 2:
            return ml_integration::busy;
        case 3:
            return ml_integration::integration_status(3);
        default:
            return ml_integration::unavailable;
    }
}
}  // namespace

ml_integration::ml_integration(QObject* parent) : QObject(parent), d(new ml_integration_details(this))
{
    // A copy, so a later change of the default does not reach this front.
    new_client_setup = default_client_setup();
}

ml_integration::~ml_integration()
{
    // The threads must have ended before the running records are freed below, since a worker may
    // still be using one.
    if (!d->stopped && !d->threads.isEmpty())
        stop();
    // Nothing runs on the records any more: the threads have ended.
    for (task_info* info : qAsConst(d->running))
        ml_integration_details::free_record(info);
    d->running.clear();
    delete d;
}

void ml_integration::register_metatypes()
{
    // Queued invocations look up their argument types by name, so these are registered under their
    // fully qualified names.
    register_ml_service_metatypes();
    qRegisterMetaType<zev::ml_task_error>("zev::ml_task_error");
    qRegisterMetaType<zev::metadata_spec_list>("zev::metadata_spec_list");
    qRegisterMetaType<zev::ml_integration::integration_status>("zev::ml_integration::integration_status");
}

void ml_integration::set_default_client_setup(client_setup setup)
{
    default_client_setup() = std::move(setup);
}

void ml_integration::set_client_setup(client_setup setup)
{
    new_client_setup = std::move(setup);
}

void ml_integration::set_client_factory(client_factory factory)
{
    make_client = std::move(factory);
}

bool ml_integration::parse_connection_string(const QString& connection_string)
{
    const std::optional<ml_connection> connection = parse_ml_connection_string(connection_string);
    if (!connection)
        return false;
    d->process = connection->process;

    MLServiceInterface* client = nullptr;
    if (make_client)
        client = make_client(*connection, this);
    else if (connection->method == QLatin1String("direct"))
        client = new DirectMLService(this);
    else
        client = new StellonMLService(connection->base_url, this);
    if (!client)
    {
        qCritical("No machine-learning service client for %s.", qUtf8Printable(connection->service_address));
        return false;
    }
    d->service = client;
    if (new_client_setup)
        new_client_setup(client);

    // Goes by the client's real type, not the method text, so a factory may return either kind for
    // any string.
    if (auto* direct = qobject_cast<DirectMLService*>(client))
    {
        if (!direct->start(connection->service_address, connection->process))
        {
            // The client has said why; without it the front is not started.
            delete direct;
            // Cleared so that service() does not return the deleted client and a later start() can
            // make a new one.
            d->service = nullptr;
            return false;
        }
        return true;
    }
    client->refreshAvailableServices();
    return true;
}

void ml_integration::start(const QString& connection_string, int worker_count)
{
    // stop() is final: it sets stopped, which is not reset here, and leaves started as it was.
    // That is why the request methods test both flags.
    if (started || d->stopped)
        return;
    started = parse_connection_string(connection_string);
    if (!started)
        return;

    connect(d->service, &MLServiceInterface::statusChanged, this,
            [this](MLServiceInterface::ServiceStatus status) { emit status_changed(status_of(status)); });

    if (worker_count < 1)
    {
        qWarning("%s: %d worker threads asked for; starting one.", Q_FUNC_INFO, worker_count);
        worker_count = 1;
    }
    for (int n = 1; n <= worker_count; ++n)
    {
        // Thread names count from 1, while the worker numbers logged for tasks are indexes into
        // d->threads and count from 0: worker 0 is "TaskWorkerThread 1".
        auto* thread = new TaskWorkerThread(this);
        thread->setObjectName(QStringLiteral("TaskWorkerThread %1").arg(n));
        thread->start(QThread::InheritPriority);
        qInfo("Started worker thread %d (%p).", n, static_cast<void*>(thread));
        d->threads.append(thread);
    }
}

void ml_integration::stop()
{
    // Set first, so that a request made while the rest of this runs is refused.
    d->stopped = true;
    if (d->service)
    {
        if (auto* direct = qobject_cast<DirectMLService*>(d->service))
            direct->stop();
        delete d->service;
        // Orders and submissions relayed after this find no client and take their failure path.
        d->service = nullptr;
    }
    // Dropped silently: no finished or failed signal is emitted for these tasks here. The map
    // entries go before the record, because its address is their key.
    for (task_info* info : qAsConst(d->pending))
    {
        d->handles.remove(info);
        d->tasks.remove(info);
        ml_integration_details::free_record(info);
    }
    d->pending.clear();

    qDebug("Signalling all worker threads to quit.");
    // All are told to quit before the first wait, so they wind down side by side. A thread leaves
    // its event loop only after the call it is running returns, and wait() has no time limit, so a
    // long step holds up the caller.
    for (TaskWorkerThread* thread : qAsConst(d->threads))
        thread->quit();
    qDebug("Waiting for all worker threads to have quit their event loops.");
    for (TaskWorkerThread* thread : qAsConst(d->threads))
        thread->wait();
}

bool ml_integration::hd_mode_available() const
{
    if (!d->service)
        return false;
    return d->service->process_table.value(d->process).isHdAvailable(d->service);
}

bool ml_integration::can_generate_shadow_masks() const
{
    return started && d->process == enums::MLProcess::CarBackgroundRemovalWithShadowGen;
}

MLServiceInterface* ml_integration::service() const
{
    return d->service;
}

namespace
{
ml_task_handle* make_request(ml_integration* front, ml_api::ml_task* task)
{
    // Handle and task are linked both ways before the task starts.
    auto* handle = new ml_task_handle(task, front);
    task->handle = handle;
    // From the event loop, once the caller has connected to the handle; not
    // at all when the task is gone by then.
    QTimer::singleShot(0, task, [task] { task->start(); });
    return handle;
}
}  // namespace

ml_task_handle* ml_integration::get_background_mask(const image_unified<image_freeimage>& img, bool hd_mode)
{
    if (!started || d->stopped)
        return nullptr;
    // The photo's pixels shared, not copied: the request makes its own copy
    // on a worker's thread.
    image_unified<image_freeimage> photo;
    photo.impl.share_pixels_of(img.impl);
    return make_request(this, new ml_api::background_removal_task(std::move(photo), d, hd_mode));
}

ml_task_handle* ml_integration::generate_shadow_mask(image_unified<image_freeimage> img, QRect object_bounds)
{
    if (!started || d->stopped)
        return nullptr;
    return make_request(this, new ml_api::shadow_gen_task(std::move(img), d, object_bounds));
}

ml_task_handle* ml_integration::generate_shadow_mask(image_unified<image_crossbreed> composed, QRect object_bounds)
{
    if (!started || d->stopped)
        return nullptr;
    return make_request(this, new ml_api::shadow_gen_task(std::move(composed), d, object_bounds));
}
}  // namespace zev
