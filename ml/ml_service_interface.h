// The one face of a machine-learning service that the task layer sees: which
// order codes can be served, the networks' definitions, opening orders and
// handing them their image. The local and the remote client implement it.
#pragma once

#include <optional>

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>

#include "ml/enums.h"
#include "ml/ml_service_handle.h"
#include "ml/ml_service_io_def.h"

class QWidget;
struct task_info;

class MLServiceInterface : public QObject
{
    Q_OBJECT
public:
    enum ServiceStatus
    {
        Unavailable = 0,  // cannot take orders: starting, or a connection or the permissions lost
        Ready = 1,        // can take orders; also reported when the last open order has ended
        Busy = 2,         // an order has been opened
    };
    Q_ENUM(ServiceStatus)

    // Which order codes a configured process uses in SD and in HD mode.
    struct ProcessEntry
    {
        bool has_hd = false;
        QSet<enums::StableOrderCode> sd_codes;
        QSet<enums::StableOrderCode> hd_codes;

        // Every SD and every HD code available at the service; false without HD codes.
        bool isHdAvailable(const MLServiceInterface* service) const;
        // Every SD code available at the service.
        bool isSdAvailable(const MLServiceInterface* service) const;
    };

    explicit MLServiceInterface(QObject* parent = nullptr);

    // The key of the code ("Car_ShadowGen"); a null text outside the enumeration.
    static QString orderCodeName(enums::StableOrderCode code);

    // Filled by the constructor, read by the task layer; a process missing from
    // it reads as an entry without codes.
    QMap<enums::MLProcess, ProcessEntry> process_table;

    virtual bool isOrderCodeAvailable(enums::StableOrderCode code) const = 0;
    virtual std::optional<MLServiceIODef> serviceDefinition(enums::StableOrderCode code) const = 0;
    // Ascending by code.
    virtual QList<enums::StableOrderCode> supportedOrderCodes() const = 0;
    virtual bool isAvailable() const = 0;
    // A widget owned by parent that shows the client's connections; null when there are none to show.
    virtual QWidget* createStatusWidget(QWidget* parent);
    // Why createNewOrder would return null now, in words for the user; empty
    // when the client has nothing to say.
    virtual QString whyNoOrder() const;

signals:
    void availableServicesUpdated();
    void statusChanged(MLServiceInterface::ServiceStatus status);

public slots:
    // Asks the service again which codes it offers; the outcome arrives as
    // statusChanged and availableServicesUpdated.
    virtual void refreshAvailableServices();
    // Opens an order for the task; null when the client cannot. The handle's
    // signals come later from the event loop, never inside this call. One open
    // order per task: a second one for the same task replaces the first.
    virtual MLServiceHandle* createNewOrder(enums::StableOrderCode serviceCode, task_info* info) = 0;
    // Hands the order its encoded image; the handle must come from this client.
    virtual void submitOrderData(MLServiceHandle* handle, QByteArray data) = 0;

protected:
    static void setHandlePrivateData(MLServiceHandle* handle, QObject* data);
    static QObject* handlePrivateData(MLServiceHandle* handle);
};

