// The remote machine-learning service client: serves orders through the
// service's HTTP order API ("order/permissions", "order/create",
// "order/submit", "order/result" below the base URL) behind the same
// interface as the local client. Lives on the GUI thread; all its work is
// asynchronous.
#pragma once

#include <functional>
#include <optional>

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QPointer>
#include <QString>

#include "ml/ml_service_interface.h"
#include "ml/stellon_request.h"
#include "ml/stellon_schema.h"

namespace stellon::impl
{
// The client's per-order object in a handle: which task's order the handle is.
class HandlePrivateData : public QObject
{
    Q_OBJECT

public:
    HandlePrivateData(MLServiceHandle* handle, const QObject* client, task_info* task)
        : QObject(handle), client(client), task(task)
    {
    }

    const QObject* client;
    task_info* task;
};
}  // namespace stellon::impl

class StellonMLService : public MLServiceInterface
{
    Q_OBJECT

public:
    using SchemaField = stellon::SchemaField;
    using ValidationResult = stellon::ValidationResult;
    using ParsedReply = stellon::ParsedReply;

    enum OrderState { New = 0, Created = 1, Submitted = 2, Done = 3, Failed = 4 };

    struct Order
    {
        QString token;
        QString account_id;
        enums::StableOrderCode order_code = enums::StableOrderCode::Car_BackgroundRemoval_Studio_SD;
        QString image;  // Base64; empty until submitOrderData
        QPointer<MLServiceHandle> handle;
        OrderState state = New;
        QString order_id;
        quint64 serial = 0;  // tells this order from a later one of the same task
    };

    // Yields the current value of an account string, or no value.
    using AccountValue = std::function<std::optional<QString>()>;

    // base_url gets a trailing "/" when it has none. Sends nothing yet.
    explicit StellonMLService(QString base_url, QObject* parent = nullptr, stellon::RequestSettings settings = {});
    ~StellonMLService() override;

    // Where the account token and the second account identifier come from;
    // read afresh at each use. Without a source both have no value. where_set
    // tells the user where the values are set when one is missing.
    void setAccountSource(AccountValue token, AccountValue account_id, QString where_set = QString());

    bool isOrderCodeAvailable(enums::StableOrderCode code) const override;
    std::optional<MLServiceIODef> serviceDefinition(enums::StableOrderCode code) const override;
    QList<enums::StableOrderCode> supportedOrderCodes() const override;
    bool isAvailable() const override;
    // Names the account value that is missing; never the values themselves.
    QString whyNoOrder() const override;

    static std::optional<enums::StableOrderCode> orderCodeFromServiceName(const QString& name);
    // The empty text for a code without remote service.
    static QString serviceNameFromOrderCode(enums::StableOrderCode code);

    static ValidationResult checkSchema(const QJsonObject& object, const QList<SchemaField>& schema)
    {
        return stellon::checkSchema(object, schema);
    }
    static ParsedReply parseReply(const QByteArray& body, const QList<SchemaField>& endpoint_schema)
    {
        return stellon::parseReply(body, endpoint_schema);
    }

    const QString& baseUrl() const { return requests->baseUrl(); }
    stellon::RequestLayer* requestLayer() const { return requests; }
    // The running order of a task, or null.
    const Order* order(task_info* task) const;

public slots:
    void refreshAvailableServices() override;
    MLServiceHandle* createNewOrder(enums::StableOrderCode serviceCode, task_info* info) override;
    void submitOrderData(MLServiceHandle* handle, QByteArray data) override;

private:
    enum class Outcome { Gone, Ended, Retrying, Good };

    void createOrder(task_info* task, quint64 serial);
    void submitOrder(task_info* task, quint64 serial);
    void requestResult(task_info* task, quint64 serial);

    void handlePermissionsReply(stellon::impl::Reply* reply, const QString& token);
    void handleCreateReply(stellon::impl::Reply* reply, task_info* task, quint64 serial);
    void handleSubmitReply(stellon::impl::Reply* reply, task_info* task, quint64 serial);
    void handleResultReply(stellon::impl::Reply* reply, task_info* task, quint64 serial);

    using OrderReplyHandler = void (StellonMLService::*)(stellon::impl::Reply*, task_info*, quint64);
    // Calls handler with the order's task and serial when reply finishes.
    void onOrderReply(stellon::impl::Reply* reply, task_info* task, quint64 serial, OrderReplyHandler handler);

    // The steps every order reply shares, up to a good envelope.
    Outcome checkOrderReply(stellon::impl::Reply* reply, task_info* task, quint64 serial, const char* endpoint,
                            bool is_create, ParsedReply* parsed);
    Order* findOrder(task_info* task, quint64 serial);
    // Ends the order with an error text on its handle, then removes it;
    // unanswered when its time passed without the service's answer.
    void failOrder(task_info* task, const QString& error, bool unanswered = false);

    stellon::RequestLayer* requests = nullptr;
    AccountValue account_token;
    AccountValue account_id;
    QString account_where_set;
    QMap<enums::StableOrderCode, MLServiceIODef> permissions;
    bool available = false;
    QHash<task_info*, Order> orders;
    quint64 next_serial = 1;
};
