/*
 * Looks up the remote service's two account values, environment before configuration, and hands
 * the client functions that repeat the lookup at each call.
 */
#include "src/window/service_account.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QtGlobal>

#include "ml/stellon_ml_service.h"
#include "src/window/application_config.h"

namespace vel
{
namespace
{
const char token_variable[] = "VELTRIM_ACCOUNT_TOKEN";
const char account_id_variable[] = "VELTRIM_ACCOUNT_ID";
}  // namespace

std::optional<QString> service_account_value(const char* environment_name, const QString& config_key,
                                             const QStringList& sources)
{
    // An unset and an empty variable both read as empty, so either falls through to the
    // configuration.
    const QString from_environment = qEnvironmentVariable(environment_name);
    if (!from_environment.isEmpty())
        return from_environment;
    // A missing or non-object "ml" becomes an empty object, so the lookup ends undefined and gives
    // no value silently; a JSON null or a number is defined and does warn.
    const QJsonValue value = read_application_config(sources).value(QStringLiteral("ml")).toObject().value(config_key);
    if (value.isString())
        return value.toString();
    if (!value.isUndefined())
        // The key only: the value may be the secret itself.
        qWarning("\"%s\" in the configuration is not a string; it is ignored.", qUtf8Printable(config_key));
    return std::nullopt;
}

void give_service_account(MLServiceInterface* client, const QStringList& sources)
{
    auto* remote = qobject_cast<StellonMLService*>(client);
    if (!remote)
        return;
    // Each function holds its own copy of sources, since the caller's list may be gone when the
    // client calls it.
    remote->setAccountSource(
        [sources] { return service_account_value(token_variable, QStringLiteral("account_token"), sources); },
        [sources] { return service_account_value(account_id_variable, QStringLiteral("account_id"), sources); },
        QStringLiteral("Set \"account_token\" and \"account_id\" in the \"ml\" object of veltrim.json, or the "
                       "environment variables %1 and %2.")
            .arg(QLatin1String(token_variable), QLatin1String(account_id_variable)));
}
}  // namespace vel
