// The four endpoints of the remote order API as the client uses them: what
// each request carries, its time-out and retry rules, and what each outcome
// does to the order, its handle and the client's status.
#include "ml/stellon_ml_service.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>

#include "ml/stellon_log.h"
#include "toolkit/core/log_excerpt.h"

using stellon::impl::Reply;
using stellon::impl::RequestContext;

namespace
{
const QString token_key = QStringLiteral("myzev_token");
const QString account_id_key = QStringLiteral("account_id");

// Searched in both directions with the first match winning, so a name or a code entered twice
// would hide its later entry.
const QList<QPair<QString, enums::StableOrderCode>>& serviceNames()
{
    using code = enums::StableOrderCode;
    static const QList<QPair<QString, enums::StableOrderCode>> names = {
        {QStringLiteral("car_bgr_indoor"), code::Car_BackgroundRemoval_Studio_SD},
        {QStringLiteral("car_bgr_indoor_hd"), code::Car_BackgroundRemoval_Studio_HD},
        {QStringLiteral("car_shg"), code::Car_ShadowGen},
        {QStringLiteral("tavio_bgr"), code::Tavio_BackgroundRemoval},
        {QStringLiteral("generic_bgr_sd"), code::Generic_Background_Removal_SD},
        {QStringLiteral("generic_bgr_hd"), code::Generic_Background_Removal_HD},
        {QStringLiteral("fashion_bgr_sd"), code::Fashion_Background_Removal_SD},
        {QStringLiteral("fashion_bgr_hd"), code::Fashion_Background_Removal_HD},
    };
    return names;
}

const stellon::Schema& permissionsSchema()
{
    static const stellon::Schema schema = {{QStringLiteral("permissions"), QJsonValue::Object, true, true}};
    return schema;
}

const stellon::Schema& createSchema()
{
    static const stellon::Schema schema = {
        {QStringLiteral("order_id"), QJsonValue::String, true, true},
        {QStringLiteral("model_input_params"), QJsonValue::Object, true, true},
        {QStringLiteral("model_output_params"), QJsonValue::Object, true, true},
    };
    return schema;
}

// Empty because handleSubmitReply reads nothing from a good reply beyond the envelope.
const stellon::Schema& submitSchema()
{
    static const stellon::Schema schema;
    return schema;
}

const stellon::Schema& resultSchema()
{
    static const stellon::Schema schema = {{QStringLiteral("data"), QJsonValue::Object, true, true}};
    return schema;
}

// Tells a refusal that is worth repeating from a final one. Both ends of the range count: 700 and
// 799 are repeated, 800 is not. 103 is repeated only when with_103 is set, which checkOrderReply
// does for order/create alone.
bool isServiceRetry(int message_id, bool with_103)
{
    return (message_id >= 700 && message_id <= 799) || (with_103 && message_id == 103);
}

// Text from the service for the log: cut short, and with the account values
// the request carried blotted out should the service echo them.
QString forLog(const QByteArray& text, const QStringList& secrets)
{
    return zev::log_excerpt(text, secrets);
}

QString forLog(const QString& text, const QStringList& secrets)
{
    return zev::log_excerpt(text, secrets);
}

QString forLog(const QJsonValue& value, const QStringList& secrets)
{
    // A JSON document holds an object or an array at its top, so any other value is wrapped in an
    // array first: the number 5 is logged as [5].
    const QJsonDocument document =
        value.isObject() ? QJsonDocument(value.toObject()) : QJsonDocument(QJsonArray{value});
    return forLog(document.toJson(QJsonDocument::Compact), secrets);
}

// Must run before the reply's ok, message_id or message_text are looked at. A field the envelope
// lacks leaves the reply's present value standing.
void takeEnvelope(Reply* reply, const stellon::ParsedReply& parsed)
{
    reply->ok = parsed.ok;
    if (parsed.message_id)
        reply->message_id = *parsed.message_id;
    if (parsed.message_text)
        reply->message_text = *parsed.message_text;
    if (parsed.retry_delay)
        reply->retry_delay = *parsed.retry_delay;
}

void warnNetworkError(const Reply* reply, const QStringList& secrets)
{
    // The error text may carry the service's own status line.
    qCWarning(stellon::log_category, "Request to %s failed: %s (%d).", qUtf8Printable(reply->urlForLog()),
              qUtf8Printable(forLog(reply->network_error_text, secrets)), int(reply->network_error));
}

void warnSchemaError(const Reply* reply, const stellon::ParsedReply& parsed, const QStringList& secrets)
{
    qCWarning(stellon::log_category, "Request to %s failed with schema error: %s (%s).",
              qUtf8Printable(reply->urlForLog()), qUtf8Printable(parsed.error), qUtf8Printable(parsed.detail));
    qCWarning(stellon::log_category, "Response: '%s'.", qUtf8Printable(forLog(reply->body, secrets)));
}

void warnServiceError(const Reply* reply, const QStringList& secrets)
{
    qCWarning(stellon::log_category, "Request to %s failed with service error: %s (%d).",
              qUtf8Printable(reply->urlForLog()), qUtf8Printable(forLog(reply->message_text, secrets)),
              reply->message_id);
}

// The reply is handed on to be sent again, so callers must not schedule its deletion on this path.
void retryForService(stellon::RequestLayer* requests, Reply* reply)
{
    // Connection failures of a request the service asked to repeat are retried without limit.
    if (reply->context)
        reply->context->retries = -1;
    requests->retryLater(reply);
}
}  // namespace

// An unknown name yields no value, which makes handlePermissionsReply skip that entry and go on
// with the rest.
std::optional<enums::StableOrderCode> StellonMLService::orderCodeFromServiceName(const QString& name)
{
    for (const auto& entry : serviceNames())
        if (entry.first == name)
            return entry.second;
    return std::nullopt;
}

QString StellonMLService::serviceNameFromOrderCode(enums::StableOrderCode code)
{
    for (const auto& entry : serviceNames())
        if (entry.second == code)
            return entry.first;
    return QString();
}

// Needs the token only, not the account id. The answer arrives in handlePermissionsReply, which
// replaces the table that the order code queries read.
void StellonMLService::refreshAvailableServices()
{
    const std::optional<QString> token = account_token ? account_token() : std::nullopt;
    if (!token || token->isEmpty()) {
        // Nothing is asked, but the user learns why the service stays silent.
        qCWarning(stellon::log_category, "%s", qUtf8Printable(whyNoOrder()));
        return;
    }
    const stellon::RequestSettings& settings = requests->settings();
    Reply* reply = requests->requestJson(RequestContext::Get, QStringLiteral("order/permissions"),
                                         QJsonObject{{token_key, *token}}, settings.request_timeout_ms, 0,
                                         settings.request_deadline_ms, permissionsSchema());
    // The account source may yield another token by the time the reply arrives; the one to blot
    // out of the log is the one that was sent.
    const QString sent_token = *token;
    connect(reply, &Reply::finished, this,
            [this, sent_token](Reply* finished, QNetworkReply*) { handlePermissionsReply(finished, sent_token); });
}

// Runs from the event loop after createNewOrder has returned. If the order was replaced in the
// meantime, findOrder yields null and nothing is sent.
void StellonMLService::createOrder(task_info* task, quint64 serial)
{
    const Order* order = findOrder(task, serial);
    if (!order)
        return;
    const stellon::RequestSettings& settings = requests->settings();
    const QJsonObject body{{token_key, order->token},
                           {account_id_key, order->account_id},
                           {QStringLiteral("order_code"), serviceNameFromOrderCode(order->order_code)}};
    Reply* reply = requests->requestJson(RequestContext::Post, QStringLiteral("order/create"), body,
                                         settings.request_timeout_ms, 0, settings.request_deadline_ms, createSchema());
    onOrderReply(reply, task, serial, &StellonMLService::handleCreateReply);
}

// Relies on handleCreateReply having stored the order id. The image stays in the record until the
// service has accepted it, when handleSubmitReply clears it.
void StellonMLService::submitOrder(task_info* task, quint64 serial)
{
    const Order* order = findOrder(task, serial);
    if (!order)
        return;
    const stellon::RequestSettings& settings = requests->settings();
    const QJsonObject body{{QStringLiteral("order_id"), order->order_id}, {QStringLiteral("image"), order->image}};
    Reply* reply = requests->requestJson(RequestContext::Post, QStringLiteral("order/submit"), body,
                                         settings.request_timeout_ms, 0, settings.request_deadline_ms, submitSchema());
    onOrderReply(reply, task, serial, &StellonMLService::handleSubmitReply);
}

// Follows a successful submit. Unlike the other three requests it takes the result time-out and
// deadline from the settings and passes -1 where they pass 0.
void StellonMLService::requestResult(task_info* task, quint64 serial)
{
    const Order* order = findOrder(task, serial);
    if (!order)
        return;
    const stellon::RequestSettings& settings = requests->settings();
    Reply* reply = requests->requestJson(RequestContext::Get, QStringLiteral("order/result"),
                                         QJsonObject{{QStringLiteral("order_id"), order->order_id}},
                                         settings.result_timeout_ms, -1, settings.result_deadline_ms, resultSchema());
    onOrderReply(reply, task, serial, &StellonMLService::handleResultReply);
}

void StellonMLService::onOrderReply(Reply* reply, task_info* task, quint64 serial, OrderReplyHandler handler)
{
    // The task pointer is captured as a lookup key and not dereferenced, so the order is searched
    // afresh when the reply arrives. With this as the context object, the connection ends with the
    // client.
    connect(reply, &Reply::finished, this,
            [this, task, serial, handler](Reply* finished, QNetworkReply*) {
                (this->*handler)(finished, task, serial);
            });
}

// Checks in a fixed order: the order still exists, the network delivered, the schema fits, the
// envelope says ok. Gone and Ended mean the reply is already scheduled for deletion and the caller
// has nothing left to do; Retrying means the reply is still in use; only with Good must the caller
// delete the reply, and only then may it rely on the order being there. The contents of parsed are
// set once the network check has passed.
StellonMLService::Outcome StellonMLService::checkOrderReply(Reply* reply, task_info* task, quint64 serial,
                                                            const char* endpoint, bool is_create, ParsedReply* parsed)
{
    Order* order = findOrder(task, serial);
    // The order was ended or replaced while the request was under way, so no handle is told and
    // only the reply is cleaned up.
    if (!order) {
        reply->deleteLater();
        return Outcome::Gone;
    }
    // Copied out of the order at the start; the order pointer is no longer valid once failOrder
    // has taken the record out.
    const QStringList secrets = {order->token, order->account_id};
    if (reply->network_error != QNetworkReply::NoError) {
        warnNetworkError(reply, secrets);
        qCWarning(stellon::log_category, "%s", qUtf8Printable(forLog(reply->body, secrets)));
        reply->deleteLater();
        // The send's watchdog or the request's deadline ended it: the
        // service gave no answer in time.
        const bool unanswered = reply->network_error == QNetworkReply::OperationCanceledError ||
                                reply->network_error == QNetworkReply::TimeoutError;
        // A send cancelled by the watchdog gives "Network error 5 in order/submit." with
        // unanswered set. A refused connection gives error 1 with unanswered false, since that
        // failure came without the time running out.
        failOrder(task, QStringLiteral("Network error %1 in %2.").arg(int(reply->network_error)).arg(endpoint),
                  unanswered);
        return Outcome::Ended;
    }
    // Any order/create reply that got through shows the service is there.
    if (is_create)
        available = true;

    *parsed = reply->parsed;
    // Shared by malformed replies and final service errors: the handle's owner sees the same text
    // for both, and only the log tells them apart.
    const QString invalid_text = QStringLiteral("Invalid service response in %1.").arg(endpoint);
    if (!parsed->valid) {
        warnSchemaError(reply, *parsed, secrets);
        reply->deleteLater();
        failOrder(task, invalid_text);
        return Outcome::Ended;
    }
    takeEnvelope(reply, *parsed);
    if (!reply->ok) {
        warnServiceError(reply, secrets);
        // For example, message id 750 is retried for every endpoint and 103 for order/create only;
        // in order/submit, 103 ends the order.
        if (isServiceRetry(reply->message_id, is_create)) {
            // The order stays in the hash with its state and serial unchanged, so that a reply to
            // the repeated request can still be matched to it.
            retryForService(requests, reply);
            return Outcome::Retrying;
        }
        reply->deleteLater();
        failOrder(task, invalid_text);
        return Outcome::Ended;
    }
    return Outcome::Good;
}

// Moves the order from New to Created and gives the handle the input and output definition for
// this order, taken from the reply itself and not from the permissions table.
void StellonMLService::handleCreateReply(Reply* reply, task_info* task, quint64 serial)
{
    ParsedReply parsed;
    if (checkOrderReply(reply, task, serial, "order/create", true, &parsed) != Outcome::Good)
        return;
    reply->deleteLater();
    // Not null here: Good means checkOrderReply has just found the order, and nothing on that path
    // removes it.
    Order* order = findOrder(task, serial);
    const std::optional<MLServiceIODef> definition =
        MLServiceIODef::fromJson(stellon::log_category(), parsed.data, serviceNameFromOrderCode(order->order_code),
                                 QStringLiteral("model_input_params"), QStringLiteral("model_output_params"));
    if (!definition) {
        // Removes the record that order points to, hence the immediate return.
        failOrder(task, QStringLiteral("Failed to parse network parameters in order/create."));
        return;
    }
    // State and id are stored before params_ready goes out, because a listener may call
    // submitOrderData from within it and submitOrder then sends this id.
    order->state = Created;
    order->order_id = parsed.data.value(QLatin1String("order_id")).toString();
    // Null when the handle's owner has already deleted it; then nobody is told.
    if (QPointer<MLServiceHandle> handle = order->handle) {
        handle->definition = *definition;
        // Listeners may open or submit orders from here and so change the hash; do not use the
        // order pointer after this line.
        emit handle->params_ready(handle);
    }
}

// Moves the order to Submitted and asks for the result. The handle hears nothing at this step; its
// next news is the result or an error.
void StellonMLService::handleSubmitReply(Reply* reply, task_info* task, quint64 serial)
{
    ParsedReply parsed;
    if (checkOrderReply(reply, task, serial, "order/submit", false, &parsed) != Outcome::Good)
        return;
    reply->deleteLater();
    available = true;
    Order* order = findOrder(task, serial);
    order->state = Submitted;
    // The image has been delivered; the record need not keep it.
    order->image.clear();
    // Looked up again by serial when it runs, so an order replaced in between is not asked for.
    QTimer::singleShot(0, this, [this, task, serial] { requestResult(task, serial); });
}

// Ends a successful order: the record leaves the hash, the handle gets the "data" object and then
// the finished signal.
void StellonMLService::handleResultReply(Reply* reply, task_info* task, quint64 serial)
{
    ParsedReply parsed;
    if (checkOrderReply(reply, task, serial, "order/result", false, &parsed) != Outcome::Good)
        return;
    reply->deleteLater();
    available = true;
    // Taken out before the handle hears of it, as failOrder does.
    Order order = orders.take(task);
    // Set on the local copy only; order(task) already returns null while the listeners of finished
    // run.
    order.state = Done;
    if (order.handle) {
        // Filled in before the signal, so that listeners can read it. If the handle has been
        // deleted, the result is dropped.
        order.handle->result = parsed.data.value(QLatin1String("data")).toObject();
        emit order.handle->finished(order.handle);
    }
    // Read after the signal: an order opened from within finished, or one of another task, keeps
    // the client from reporting Ready.
    if (orders.isEmpty())
        emit statusChanged(Ready);
}

// Turns the permissions reply into the table of order codes. A network, schema or final service
// error reports Unavailable and leaves the table of an earlier refresh in place; a single bad
// entry costs only that entry.
void StellonMLService::handlePermissionsReply(Reply* reply, const QString& token)
{
    // Read only for the log, in case the service's text contains it; this request did not send it.
    const std::optional<QString> second_id = account_id ? account_id() : std::nullopt;
    const QStringList secrets{token, second_id.value_or(QString())};
    if (reply->network_error != QNetworkReply::NoError) {
        reply->deleteLater();
        warnNetworkError(reply, secrets);
        emit statusChanged(Unavailable);
        return;
    }
    const ParsedReply parsed = reply->parsed;
    if (!parsed.valid) {
        warnSchemaError(reply, parsed, secrets);
        reply->deleteLater();
        emit statusChanged(Unavailable);
        return;
    }
    takeEnvelope(reply, parsed);
    if (!reply->ok) {
        warnServiceError(reply, secrets);
        // 103 is not retried here, unlike in order/create. While a retry is pending no status is
        // reported.
        if (isServiceRetry(reply->message_id, false)) {
            retryForService(requests, reply);
            return;
        }
        reply->deleteLater();
        emit statusChanged(Unavailable);
        return;
    }

    reply->deleteLater();
    available = true;
    // Collected aside and swapped in whole, so codes that the service no longer lists disappear.
    // If an earlier reply granted car_shg and tavio_bgr and this one only tavio_bgr,
    // isOrderCodeAvailable turns false for Car_ShadowGen.
    QMap<enums::StableOrderCode, MLServiceIODef> read;
    const QJsonObject list = parsed.data.value(QLatin1String("permissions")).toObject();
    for (auto entry = list.begin(); entry != list.end(); ++entry) {
        const QString name = entry.key();
        const std::optional<enums::StableOrderCode> code = orderCodeFromServiceName(name);
        if (!code) {
            qCWarning(stellon::log_category, "Got permission for service name %s with no stable order code. Ignoring.",
                      qUtf8Printable(forLog(name, secrets)));
            continue;
        }
        const QJsonValue value = entry.value();
        if (!value.isObject()) {
            // The numbers are Qt's JSON type codes: an entry such as "car_shg": "yes" is logged as
            // should be 5 (object) but is 3 (string).
            qCWarning(stellon::log_category, "Invalid permissions for %s. Type should be %d but is %d.",
                      qUtf8Printable(name), int(QJsonValue::Object), int(value.type()));
            qCInfo(stellon::log_category, "%s", qUtf8Printable(forLog(value, secrets)));
            continue;
        }
        const QJsonObject object = value.toObject();
        qCInfo(stellon::log_category, "Got permissions for %s (stable=%s).", qUtf8Printable(name),
               qUtf8Printable(orderCodeName(*code)));
        // A flag, because continue inside the inner loop would skip only the key and not the
        // entry; it also lets both keys be logged when both are bad.
        bool usable = true;
        for (const char* key : {"input", "output"}) {
            if (!object.value(QLatin1String(key)).isObject()) {
                qCWarning(stellon::log_category, "Invalid permissions for %s. \"%s\" is missing or not an object.",
                          qUtf8Printable(name), key);
                qCInfo(stellon::log_category, "%s", qUtf8Printable(forLog(value, secrets)));
                usable = false;
            }
        }
        if (!usable)
            continue;
        const std::optional<MLServiceIODef> definition = MLServiceIODef::fromJson(
            stellon::log_category(), object, name, QStringLiteral("input"), QStringLiteral("output"));
        if (!definition) {
            qCWarning(stellon::log_category, "Failed to parse MLServiceIODef for %s. Ignoring.", qUtf8Printable(name));
            continue;
        }
        // Nothing is overwritten: the keys of a JSON object are unique and each known name has its
        // own code.
        read.insert(*code, *definition);
    }
    // Replaced before the signals, so that listeners who query the codes at once see the new
    // table. A list without one usable entry still counts as success and leaves the table empty.
    permissions = read;
    emit statusChanged(Ready);
    emit availableServicesUpdated();
}
