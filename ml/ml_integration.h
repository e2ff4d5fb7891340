// The one object through which the program reaches the machine-learning
// layer. Started with a connection string (see ml_connection_string.h) and a
// worker count, it creates and owns the service client and the worker threads,
// queues each request's task record until a thread is idle, relays the
// workers' requests to the client and the client's answers back, and turns
// each task's end into the signals of its zev::ml_task_handle. Lives and works
// on the GUI thread; stop() before destroying it.
//
//   zev::ml_integration front;
//   front.start("direct://127.0.0.1/CarBackgroundRemoval", 1);
//   zev::ml_task_handle* handle = front.get_background_mask(photo, front.hd_mode_available());
//   connect(handle, &zev::ml_task_handle::finished, ...);  // then handle->result()
#pragma once

#include <functional>

#include <QObject>
#include <QRect>
#include <QString>

#include "ml/ml_connection_string.h"
#include "toolkit/image/image_unified.h"

class MLServiceInterface;

namespace zev
{
class ml_integration_details;
class ml_task_handle;

class ml_integration : public QObject
{
    Q_OBJECT

public:
    enum integration_status
    {
        unavailable = 0,
        ready = 1,
        busy = 2,
    };
    Q_ENUM(integration_status)

    // Called with each new service client after it is made and before it
    // starts: a DirectMLService gets its network ports here
    // (DirectMLService::setNetworkPorts), a StellonMLService its account source
    // and request settings.
    using client_setup = std::function<void(MLServiceInterface* client)>;

    // Makes the client of a parsed connection string in place of the built-in
    // ones (DirectMLService for "direct", StellonMLService for "stellon"), for
    // tests and other services. A DirectMLService it makes is started as
    // usual; any other client gets refreshAvailableServices().
    using client_factory = std::function<MLServiceInterface*(const ml_connection& connection, QObject* parent)>;

    explicit ml_integration(QObject* parent = nullptr);
    // Stops the front when stop() has not run.
    ~ml_integration() override;

    // Registers the types that cross threads in queued calls; once, before
    // the application object exists.
    static void register_metatypes();

    // The setup every front made from now on starts with.
    static void set_default_client_setup(client_setup setup);
    void set_client_setup(client_setup setup);
    void set_client_factory(client_factory factory);

    // Parses the connection string and starts the client and worker_count
    // threads (at least one). A failure is logged and leaves the front
    // unstarted; a later start may try again. Once started, further starts do nothing.
    void start(const QString& connection_string, int worker_count);
    // Ends the client, drops the tasks still waiting and ends the threads.
    // No request may follow.
    void stop();

    bool is_started() const { return started; }
    // Whether the client offers every SD and HD order of the process; false when unstarted.
    bool hd_mode_available() const;
    // Whether the process makes shadows; false when unstarted.
    bool can_generate_shadow_masks() const;
    // The client, for its status widget; null when unstarted or stopped.
    MLServiceInterface* service() const;
    // A shadow request for an image composed for it, handed over (moved, not
    // copied): the worker's thread makes the request's bitmap of it.
    zev::ml_task_handle* generate_shadow_mask(zev::image_unified<zev::image_crossbreed> composed, QRect object_bounds);

signals:
    void status_changed(zev::ml_integration::integration_status status);

public slots:
    // A handle of the new task; null when the front is not started (or stopped).
    // The photo is copied for the task only when one is started.
    zev::ml_task_handle* get_background_mask(const zev::image_unified<zev::image_freeimage>& img, bool hd_mode = true);
    zev::ml_task_handle* generate_shadow_mask(zev::image_unified<zev::image_freeimage> img, QRect object_bounds);

private:
    bool parse_connection_string(const QString& connection_string);

    bool started = false;
    ml_integration_details* d;
    client_setup new_client_setup;
    client_factory make_client;
};
}  // namespace zev

Q_DECLARE_METATYPE(zev::ml_integration::integration_status)
