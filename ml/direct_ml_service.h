// The client of a local machine-learning service process, which offers each
// model network on a TCP port of its own. For the configured process it opens
// one DirectMLServiceConnection per network, keeps the definition each network
// sends, opens orders and delivers each result to its order's handle.
//
// Every order ends: with its result, or with an error when the service reports
// one, the connection is lost after the service queued the image, or no result
// arrives within the order time-out.
#pragma once

#include <QAbstractSocket>
#include <QByteArray>
#include <QFormLayout>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "ml/enums.h"
#include "ml/ml_service_interface.h"
#include "ml/network_worker.h"

class DirectMLServiceConnection;
class QTimer;
struct task_info;

class DirectMLService : public MLServiceInterface
{
    Q_OBJECT
public:
    // A network of the service: its key names the connection, its value is the network's TCP port.
    enum ServiceType
    {
        UnsetServiceType = 0,
        ClothNet = 8050,
        CarSegNet = 8100,
        CarShadowGenNet = 8150,
        TavioNet = 8200,
        GenericSegNet = 8250,
        FashionSegNet = 8300,
    };
    Q_ENUM(ServiceType)

    struct NetworkInfo
    {
        ServiceType type = UnsetServiceType;
        QStringList output_types;  // what the network's connection accepts
    };

    static constexpr int default_order_timeout_ms = 120000;

    explicit DirectMLService(QObject* parent = nullptr);
    ~DirectMLService() override;

    // Settings for a service on other ports (or a test); they apply from the next start.
    void setNetworkPorts(const QMap<ServiceType, quint16>& ports);
    void setReconnectDelay(int milliseconds);
    void setMaxLineLength(qint64 bytes);
    void setOrderTimeout(int milliseconds);

    // Opens the connections of the process's networks on host_text (see
    // direct_ml_host.h). False, with a critical message and no connection,
    // when the host text cannot be used.
    bool start(const QString& host_text, enums::MLProcess ml_process);
    // Ends every connection's network thread and waits for it.
    void stop();

    // The network that serves an order code; empty for an unknown code.
    static QString networkName(enums::StableOrderCode code);

    // Appends one row per connection to the status widget.
    void fillStatusWidget();

    // The connection of a network, null when the process has none.
    DirectMLServiceConnection* connection(const QString& network_name) const;

    bool isOrderCodeAvailable(enums::StableOrderCode code) const override;
    // The network's definition; the default one while it has sent none.
    std::optional<MLServiceIODef> serviceDefinition(enums::StableOrderCode code) const override;
    QList<enums::StableOrderCode> supportedOrderCodes() const override;
    bool isAvailable() const override;
    QWidget* createStatusWidget(QWidget* parent) override;

public slots:
    MLServiceHandle* createNewOrder(enums::StableOrderCode orderCode, task_info* info) override;
    void submitOrderData(MLServiceHandle* handle, QByteArray data) override;

private:
    void parametersArrived(const QString& network, const MLServiceIODef& definition);
    void connectionStateChanged(const QString& network, QAbstractSocket::SocketState state);
    void resultArrived(task_info* info, const QJsonObject& result);
    void taskFailed(task_info* info, const QString& message);
    void orderTimedOut(task_info* info, MLServiceHandle* handle);
    void reportReadyWhenIdle();
    bool anyConnectionBusy() const;

    QString host;
    enums::MLProcess process = enums::MLProcess::CarBackgroundRemoval;
    QMap<QString, DirectMLServiceConnection*> connections;
    QMap<QString, NetworkInfo> networks;
    QMap<QString, MLServiceIODef> definitions;
    QMap<task_info*, MLServiceHandle*> orders;
    // The status widget belongs to the widget it was made for and may go first.
    QPointer<QWidget> status_widget;
    QPointer<QFormLayout> status_layout;

    bool started = false;
    bool host_refused = false;
    QMap<ServiceType, quint16> network_ports;
    NetworkWorker::Settings worker_settings;
    int order_timeout_ms = default_order_timeout_ms;
};

// The client's private object of one order, a Qt child of the order's handle.
class HandlePrivateData : public QObject
{
    Q_OBJECT
public:
    HandlePrivateData(MLServiceHandle* handle, task_info* task, DirectMLServiceConnection* connection);

    task_info* task;
    DirectMLServiceConnection* connection;
    QTimer* timeout = nullptr;  // runs from the submission of the image
};
