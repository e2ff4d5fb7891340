/*
 * Routes image orders to the connections of the networks that a process needs. start() opens one
 * connection per network; createNewOrder() files a handle under its task, and submitOrderData()
 * starts the order's clock and passes the image on. Connections report back by task, and whichever
 * of result, failure or time-out comes first takes the order out of the map, so the later ones
 * find nothing to finish. Network names tie order codes, connections and definitions together.
 */
#include "ml/direct_ml_service.h"

#include <QMetaEnum>
#include <QTimer>

#include "ml/direct_ml_host.h"
#include "ml/direct_ml_service_connection.h"
#include "ml/direct_ml_service_connection_display.h"
#include "ml/ml_direct_log.h"
#include "ml/ml_metatypes.h"
#include "ml/task_info.h"

namespace
{
using code = enums::StableOrderCode;
using process_key = enums::MLProcess;

// An unlisted process value falls out of the switch and gets an empty list, so start() opens
// nothing for it.
QList<code> codes_of(process_key process)
{
    switch (process)
    {
        case process_key::CarBackgroundRemoval:
            return {code::Car_BackgroundRemoval_Studio_SD, code::Car_BackgroundRemoval_Studio_HD};
        case process_key::CarBackgroundRemovalWithShadowGen:
            return {code::Car_BackgroundRemoval_Studio_SD, code::Car_BackgroundRemoval_Studio_HD, code::Car_ShadowGen};
        case process_key::TavioBackgroundRemoval:
            return {code::Tavio_BackgroundRemoval};
        case process_key::GenericBackgroundRemoval:
            return {code::Generic_Background_Removal_SD, code::Generic_Background_Removal_HD};
        case process_key::FashionBackgroundRemoval:
            return {code::Fashion_Background_Removal_SD, code::Fashion_Background_Removal_HD};
    }
    return {};
}

// The keys must be spelled as networkName() answers them: start() looks each order code's network
// up here and skips a name it does not find.
QMap<QString, DirectMLService::NetworkInfo> networks_of(process_key process)
{
    const QStringList segmentation{"segmentation_result"};
    QMap<QString, DirectMLService::NetworkInfo> networks;
    switch (process)
    {
        case process_key::CarBackgroundRemoval:
            networks.insert("SCarSegNet", {DirectMLService::CarSegNet, segmentation});
            break;
        case process_key::CarBackgroundRemovalWithShadowGen:
            networks.insert("SCarSegNet", {DirectMLService::CarSegNet, segmentation});
            networks.insert("SCarShadowGenNet", {DirectMLService::CarShadowGenNet, {"generated_mask_result"}});
            break;
        case process_key::TavioBackgroundRemoval:
            networks.insert("STavioBackgroundRemoval", {DirectMLService::TavioNet, segmentation});
            break;
        case process_key::GenericBackgroundRemoval:
            networks.insert("SGenericSegNet", {DirectMLService::GenericSegNet, segmentation});
            break;
        case process_key::FashionBackgroundRemoval:
            networks.insert("SFashionSegNet", {DirectMLService::FashionSegNet, segmentation});
            break;
    }
    return networks;
}
}  // namespace

// The time-out timer is later made a child of this object, so deleting the handle also ends the
// clock.
HandlePrivateData::HandlePrivateData(MLServiceHandle* handle, task_info* order_task,
                                     DirectMLServiceConnection* order_connection)
    : QObject(handle), task(order_task), connection(order_connection)
{
}

DirectMLService::DirectMLService(QObject* parent) : MLServiceInterface(parent)
{
    register_ml_service_metatypes();
}

DirectMLService::~DirectMLService() = default;

// A network missing from the map keeps its ServiceType value as port; start() applies that
// fallback.
void DirectMLService::setNetworkPorts(const QMap<ServiceType, quint16>& ports)
{
    network_ports = ports;
}

// The value is copied into a connection when start() creates it, so connections that exist already
// keep theirs.
void DirectMLService::setReconnectDelay(int milliseconds)
{
    worker_settings.reconnect_delay_ms = milliseconds;
}

void DirectMLService::setMaxLineLength(qint64 bytes)
{
    worker_settings.max_line_length = bytes;
}

// Read at each submission, so a new value applies to the next image submitted, even without
// another start().
void DirectMLService::setOrderTimeout(int milliseconds)
{
    order_timeout_ms = milliseconds;
}

QString DirectMLService::networkName(enums::StableOrderCode order_code)
{
    static const QMap<code, QString> names{
        {code::Car_BackgroundRemoval_Studio_SD, "SCarSegNet"},
        {code::Car_BackgroundRemoval_Studio_HD, "SCarSegNet"},
        {code::Car_ShadowGen, "SCarShadowGenNet"},
        {code::Tavio_BackgroundRemoval, "STavioBackgroundRemoval"},
        {code::Generic_Background_Removal_SD, "SGenericSegNet"},
        {code::Generic_Background_Removal_HD, "SGenericSegNet"},
        {code::Fashion_Background_Removal_SD, "SFashionSegNet"},
        {code::Fashion_Background_Removal_HD, "SFashionSegNet"},
    };
    return names.value(order_code);
}

bool DirectMLService::start(const QString& host_text, enums::MLProcess ml_process)
{
    static const QMetaEnum service_types = QMetaEnum::fromType<ServiceType>();

    const direct_ml_host parsed = parse_direct_ml_host(host_text);
    // A refused text leaves the earlier host, process and connections untouched. Only host_refused
    // changes, which makes isAvailable() answer false.
    if (!parsed.error.isEmpty())
    {
        qCCritical(ml_direct_log, "Cannot use the machine-learning service host %s: %s.", qUtf8Printable(host_text),
                   qUtf8Printable(parsed.error));
        host_refused = true;
        emit statusChanged(Unavailable);
        return false;
    }
    if (parsed.port_given)
        qCWarning(ml_direct_log, "The port in %s is not used: every network of the service has a port of its own.",
                  qUtf8Printable(host_text));
    if (!parsed.loopback)
        qCWarning(ml_direct_log,
                  "The machine-learning service host %s is not a loopback address: photos travel to it unencrypted.",
                  qUtf8Printable(parsed.host));

    host = parsed.host;
    host_refused = false;
    process = ml_process;
    // Must be set before the loop below, because supportedOrderCodes() answers an empty list until
    // then.
    started = true;
    networks = networks_of(ml_process);
    emit statusChanged(Unavailable);

    for (const code order_code : supportedOrderCodes())
    {
        // Several codes can share a network: the SD and HD car codes both give "SCarSegNet", so
        // the second one finds the connection made for the first and is skipped.
        const QString network = networkName(order_code);
        if (connections.contains(network) || !networks.contains(network))
            continue;
        const NetworkInfo info = networks.value(network);
        auto* connection = new DirectMLServiceConnection(QString::fromLatin1(service_types.valueToKey(info.type)), this);
        connection->setReconnectDelay(worker_settings.reconnect_delay_ms);
        connection->setMaxLineLength(worker_settings.max_line_length);
        // The connection's signals do not carry the network name, so the lambdas capture it. The
        // signals are hooked up before the connection starts, so that no report is missed.
        connect(connection, &DirectMLServiceConnection::connectionStateChanged, this,
                [this, network](QAbstractSocket::SocketState state) { connectionStateChanged(network, state); });
        connect(connection, &DirectMLServiceConnection::parametersReceived, this,
                [this, network](const MLServiceIODef& definition) { parametersArrived(network, definition); });
        connect(connection, &DirectMLServiceConnection::resultReady, this, &DirectMLService::resultArrived);
        connect(connection, &DirectMLServiceConnection::taskFailed, this, &DirectMLService::taskFailed);
        // Without a configured port, CarSegNet for example uses its enum value, 8100.
        connection->start(host, network_ports.value(info.type, quint16(info.type)), info.output_types);
        connections.insert(network, connection);
    }
    // A status widget made before the start had no connections to show, so its rows are added now.
    if (status_widget)
        fillStatusWidget();
    emit availableServicesUpdated();
    return true;
}

// The connections stay in the map after their threads have ended. Stopping one that was not yet
// unconnected fails its acknowledged images, which comes back through taskFailed() during this
// loop.
void DirectMLService::stop()
{
    for (DirectMLServiceConnection* connection : qAsConst(connections))
        connection->stop();
}

DirectMLServiceConnection* DirectMLService::connection(const QString& network_name) const
{
    return connections.value(network_name);
}

// A definition is held only from the network's parameters until its connection next leaves the
// connected state, so its presence doubles as the availability test.
bool DirectMLService::isOrderCodeAvailable(enums::StableOrderCode order_code) const
{
    return definitions.contains(networkName(order_code));
}

// The optional always holds a value here, so has_value() does not tell whether the network has
// sent its parameters; isOrderCodeAvailable() does.
std::optional<MLServiceIODef> DirectMLService::serviceDefinition(enums::StableOrderCode order_code) const
{
    return definitions.value(networkName(order_code));
}

QList<enums::StableOrderCode> DirectMLService::supportedOrderCodes() const
{
    return started ? codes_of(process) : QList<enums::StableOrderCode>();
}

// One network that is down makes the whole service unavailable. The test looks at the sockets, not
// at the definitions, and with no connections the loop finds nothing down and answers true.
bool DirectMLService::isAvailable() const
{
    if (host_refused)
        return false;
    for (const DirectMLServiceConnection* connection : connections)
        if (!connection->isConnected())
            return false;
    return true;
}

QWidget* DirectMLService::createStatusWidget(QWidget* parent)
{
    status_widget = new QWidget(parent);
    status_layout = new QFormLayout();
    status_widget->setLayout(status_layout);
    // Before start() there is nothing to list; start() then fills the remembered widget itself.
    if (!connections.isEmpty())
        fillStatusWidget();
    return status_widget;
}

void DirectMLService::fillStatusWidget()
{
    // Both pointers turn null when the widget is deleted, so a later start() does not write into a
    // dead layout.
    if (!status_widget || !status_layout)
        return;
    for (DirectMLServiceConnection* connection : qAsConst(connections))
    {
        auto* display = new DirectMLServiceConnectionDisplay(connection, status_widget);
        display->setEditingEnabled(false);
        display->setConnectionInfo(connection->serverHost(), connection->serverPort());
        status_layout->addRow(connection->connectionName(), display);
    }
}

// Answers null, with nothing filed, when no open network serves the code or no task is given.
// Otherwise the order is filed at once, but its clock starts only with submitOrderData().
MLServiceHandle* DirectMLService::createNewOrder(enums::StableOrderCode orderCode, task_info* info)
{
    DirectMLServiceConnection* connection = connections.value(networkName(orderCode));
    if (!connection)
        return nullptr;
    if (!info)
    {
        qCCritical(ml_direct_log, "An order for %s names no task.", qUtf8Printable(orderCodeName(orderCode)));
        return nullptr;
    }
    auto* handle = new MLServiceHandle();
    // Orders are keyed by task, so a second order for the same task replaces the first one's
    // entry.
    orders.insert(info, handle);
    setHandlePrivateData(handle, new HandlePrivateData(handle, info, connection));
    // A handle deleted before its order ended takes the order with it, so that
    // nothing later reaches a dead handle or a freed task.
    connect(handle, &QObject::destroyed, this, [this, info, handle, connection] {
        // Covers an order that has ended and a task that has since been given a new handle, whose
        // order must survive. The dying handle is only compared, not used.
        if (orders.value(info) != handle)
            return;
        orders.remove(info);
        connection->abandon(info);
    });
    emit statusChanged(Busy);
    handle->definition = definitions.value(networkName(orderCode));
    // Emitting directly would come before the caller holds the handle and can connect to it. The
    // guarded pointer covers a handle deleted within the 10 ms.
    QTimer::singleShot(10, this, [handle = QPointer<MLServiceHandle>(handle)] {
        if (handle)
            emit handle->params_ready(handle);
    });
    return handle;
}

void DirectMLService::submitOrderData(MLServiceHandle* handle, QByteArray data)
{
    // A handle without this client's private object fails the cast and is turned away like a null
    // one.
    auto* order = handle ? qobject_cast<HandlePrivateData*>(handlePrivateData(handle)) : nullptr;
    if (!order)
    {
        qCCritical(ml_direct_log, "submitOrderData: the handle was not made by this client; the image is ignored.");
        return;
    }
    // A further submission on the same handle reuses the timer, and starting it again gives the
    // new image the full time.
    if (!order->timeout)
    {
        order->timeout = new QTimer(order);
        order->timeout->setSingleShot(true);
        connect(order->timeout, &QTimer::timeout, this,
                [this, task = order->task, handle] { orderTimedOut(task, handle); });
    }
    // The clock runs from here, not from the sending. An image waiting for a connection is not
    // failed by that connection, so this limit is what ends its order.
    order->timeout->start(order_timeout_ms);
    order->connection->send(order->task, std::move(data));
}

void DirectMLService::parametersArrived(const QString& network, const MLServiceIODef& definition)
{
    definitions.insert(network, definition);
    // With two networks, the parameters of one report readiness only if the other is connected
    // too.
    if (isAvailable())
        emit statusChanged(Ready);
}

// Intermediate states such as a host lookup or a connection attempt also count as not connected
// and withdraw the definition.
void DirectMLService::connectionStateChanged(const QString& network, QAbstractSocket::SocketState state)
{
    if (state == QAbstractSocket::ConnectedState)
        return;
    // The network is usable again once it has sent its parameters on the next connection.
    definitions.remove(network);
    emit statusChanged(Unavailable);
}

void DirectMLService::resultArrived(task_info* info, const QJsonObject& result)
{
    // Taking the order out first means that a slot which deletes the handle finds no order left to
    // abandon.
    MLServiceHandle* handle = orders.take(info);
    if (!handle)
        return;
    if (auto* order = qobject_cast<HandlePrivateData*>(handlePrivateData(handle)); order && order->timeout)
        order->timeout->stop();
    // Stored before the signal, since slots read it from the handle. The handle is not touched
    // after the signal, as a slot may have deleted it.
    handle->result = result;
    emit handle->finished(handle);
    if (!anyConnectionBusy())
        emit statusChanged(Ready);
}

// Ends the order as resultArrived() does, but the status goes through a check that the service is
// still reachable.
void DirectMLService::taskFailed(task_info* info, const QString& message)
{
    MLServiceHandle* handle = orders.take(info);
    if (!handle)
        return;
    if (auto* order = qobject_cast<HandlePrivateData*>(handlePrivateData(handle)); order && order->timeout)
        order->timeout->stop();
    handle->finish_with_error(message);
    reportReadyWhenIdle();
}

void DirectMLService::orderTimedOut(task_info* info, MLServiceHandle* handle)
{
    // The order may have ended, or the task may have a newer handle; then this time-out concerns
    // nobody.
    if (orders.value(info) != handle)
        return;
    orders.remove(info);
    auto* order = qobject_cast<HandlePrivateData*>(handlePrivateData(handle));
    // The connection forgets the task, so a result arriving later is dropped there instead of
    // reaching a task that may be gone.
    if (order)
        order->connection->abandon(info);
    const QString message =
        QStringLiteral("The machine-learning service gave no result within %1 ms.").arg(order_timeout_ms);
    qCWarning(ml_direct_log, "%s: %s", order ? qUtf8Printable(order->connection->connectionName()) : "",
              qUtf8Printable(message));
    // Set before finishing, so that whoever is told of the error can already see that no answer
    // came.
    handle->unanswered = true;
    handle->finish_with_error(message);
    // An image sent but not yet acknowledged still keeps its connection busy, so a time-out at
    // that stage does not report readiness.
    reportReadyWhenIdle();
}

void DirectMLService::reportReadyWhenIdle()
{
    // After a failure the service may be down: only a reachable, idle service is ready.
    if (!anyConnectionBusy() && isAvailable())
        emit statusChanged(Ready);
}

bool DirectMLService::anyConnectionBusy() const
{
    for (const DirectMLServiceConnection* connection : connections)
        if (connection->isBusy())
            return true;
    return false;
}
