/*
 * Keeps the account sources and one record per task with a remote order. createNewOrder files the
 * record and hands out a handle; submitOrderData finds the record again through the handle's
 * private data and adds the image. Both leave the request itself to the event loop and pass on the
 * task with a serial, which findOrder compares so that a late callback cannot touch a newer order
 * of the same task. Data should be submitted only after the handle's params_ready, because the
 * order id arrives with the create reply.
 */
#include "ml/stellon_ml_service.h"

#include <QTimer>

#include "ml/ml_metatypes.h"

StellonMLService::StellonMLService(QString base_url, QObject* parent, stellon::RequestSettings settings)
    : MLServiceInterface(parent), requests(new stellon::RequestLayer(std::move(base_url), this, std::move(settings)))
{
    register_ml_service_metatypes();
}

StellonMLService::~StellonMLService() = default;

void StellonMLService::setAccountSource(AccountValue token, AccountValue second_id, QString where_set)
{
    account_token = std::move(token);
    account_id = std::move(second_id);
    account_where_set = std::move(where_set);
}

namespace
{
bool isSet(const StellonMLService::AccountValue& source)
{
    if (!source)
        return false;
    const std::optional<QString> value = source();
    return value && !value->isEmpty();
}
}  // namespace

QString StellonMLService::whyNoOrder() const
{
    QString missing;
    if (!isSet(account_token))
        missing = QStringLiteral("no account token");
    else if (!isSet(account_id))
        missing = QStringLiteral("no account id");
    else
        return QString();
    QString text = QStringLiteral("No account is set for the remote machine-learning service (%1).").arg(missing);
    if (!account_where_set.isEmpty())
        text += QLatin1Char(' ') + account_where_set;
    return text;
}

bool StellonMLService::isOrderCodeAvailable(enums::StableOrderCode code) const
{
    return permissions.contains(code);
}

std::optional<MLServiceIODef> StellonMLService::serviceDefinition(enums::StableOrderCode code) const
{
    const auto found = permissions.constFind(code);
    if (found == permissions.constEnd())
        return std::nullopt;
    return *found;
}

QList<enums::StableOrderCode> StellonMLService::supportedOrderCodes() const
{
    return permissions.keys();  // a QMap's keys come in ascending order
}

bool StellonMLService::isAvailable() const
{
    return available;
}

const StellonMLService::Order* StellonMLService::order(task_info* task) const
{
    const auto found = orders.constFind(task);
    return found == orders.constEnd() ? nullptr : &*found;
}

MLServiceHandle* StellonMLService::createNewOrder(enums::StableOrderCode serviceCode, task_info* info)
{
    // Both values are read once and kept in the order, so the create request and the blotting of
    // log texts use the same ones even if the source changes meanwhile.
    const std::optional<QString> token = account_token ? account_token() : std::nullopt;
    if (!token || token->isEmpty())
        return nullptr;
    const std::optional<QString> second_id = account_id ? account_id() : std::nullopt;
    if (!second_id || second_id->isEmpty())
        return nullptr;

    auto* handle = new MLServiceHandle;
    Order order;
    order.token = *token;
    order.account_id = *second_id;
    order.order_code = serviceCode;
    order.handle = handle;
    order.serial = next_serial++;
    // Replaces an order still recorded for the same task; the callbacks of the replaced one then
    // find a different serial and do nothing.
    orders.insert(info, order);
    setHandlePrivateData(handle, new stellon::impl::HandlePrivateData(handle, this, info));

    emit statusChanged(Busy);
    const quint64 serial = order.serial;
    // Deferred so that the caller has the handle, and can connect to its signals, before any
    // outcome is reported.
    QTimer::singleShot(0, this, [this, info, serial] { createOrder(info, serial); });
    return handle;
}

void StellonMLService::submitOrderData(MLServiceHandle* handle, QByteArray data)
{
    if (!handle)
        return;
    auto* data_object = qobject_cast<stellon::impl::HandlePrivateData*>(handlePrivateData(handle));
    if (!data_object || data_object->client != this)
        return;
    task_info* task = data_object->task;
    const auto found = orders.find(task);
    // The order of this handle may have ended, or been replaced by a newer one of the same task.
    if (found == orders.end() || found->handle != handle)
        return;
    found->image = QString::fromLatin1(data.toBase64());
    const quint64 serial = found->serial;
    QTimer::singleShot(0, this, [this, task, serial] { submitOrder(task, serial); });
}

StellonMLService::Order* StellonMLService::findOrder(task_info* task, quint64 serial)
{
    const auto found = orders.find(task);
    if (found == orders.end() || found->serial != serial)
        return nullptr;
    // Points into the hash: do not use it after orders has been changed or a signal has let other
    // code change it.
    return &*found;
}

void StellonMLService::failOrder(task_info* task, const QString& error, bool unanswered)
{
    // Taken out before the handle hears of it: its owner may open the task's
    // next order from within finished.
    Order order = orders.take(task);
    order.state = Failed;
    if (order.handle) {
        order.handle->unanswered = unanswered;
        order.handle->finish_with_error(error);
    }
    // Tested only after the handle was told: if its owner opened another order from within
    // finished, the hash is not empty and the status stays Busy.
    if (orders.isEmpty())
        emit statusChanged(Ready);
}
