/*
 * Splits connection text into an ml_connection, or logs one critical line and returns no value at
 * the first part that does not fit. QUrl does the splitting; method, host and process name are
 * then checked in that order. The remote API's base is derived last, from the address already put
 * together.
 */
#include "ml/ml_connection_string.h"

#include <QMetaEnum>
#include <QUrl>
#include <QtGlobal>

namespace
{
// The match is exact and case-sensitive, and an empty name finds nothing. Names come from the
// enum's keys, so renaming a key changes which connection strings are accepted.
std::optional<enums::MLProcess> process_named(const QString& name)
{
    const QMetaEnum processes = QMetaEnum::fromType<enums::MLProcess>();
    for (int i = 0; i < processes.keyCount(); ++i)
        if (name == QLatin1String(processes.key(i)))
            return enums::MLProcess(processes.value(i));
    return std::nullopt;
}
}  // namespace

std::optional<ml_connection> parse_ml_connection_string(const QString& text)
{
    const QUrl url = QUrl::fromUserInput(text);
    if (!url.isValid())
    {
        qCritical("Invalid URL: %s.", qUtf8Printable(url.errorString()));
        return std::nullopt;
    }

    ml_connection connection;
    const QString scheme = url.scheme();
    // "stellon+https" gives the method "stellon" and the protocol "https"; plain "direct" has no
    // second section, so its protocol stays empty.
    connection.method = scheme.section('+', 0, 0);
    const QString protocol = scheme.section('+', 1, 1);
    if (connection.method != QLatin1String("direct") && connection.method != QLatin1String("stellon"))
    {
        qCritical("Invalid connection method: %s.", qUtf8Printable(connection.method));
        return std::nullopt;
    }

    const QString host = url.host(QUrl::FullyDecoded);
    if (host.isEmpty())
    {
        qCritical("Connection host must not be empty.");
        return std::nullopt;
    }
    // An IPv6 address keeps its brackets, so that a port after it stays apart.
    QString address = host.contains(':') ? '[' + host + ']' : host;
    if (!protocol.isEmpty())
        address = protocol + QStringLiteral("://") + address;
    // QUrl reports -1 when the text names no port.
    if (url.port() != -1)
        address += ':' + QString::number(url.port());
    connection.service_address = address;

    QString process_name = url.path(QUrl::FullyDecoded);
    if (process_name.startsWith('/'))
        process_name.remove(0, 1);
    const std::optional<enums::MLProcess> process = process_named(process_name);
    if (!process)
    {
        qCritical("Invalid connection process: %s.", qUtf8Printable(process_name));
        return std::nullopt;
    }
    connection.process = *process;

    if (connection.method == QLatin1String("stellon"))
    {
        // Built from the address alone, because the path of the user's text names the process.
        QUrl base = QUrl::fromUserInput(address);
        base.setPath(QStringLiteral("/api/v1/"), QUrl::DecodedMode);
        connection.base_url = base.toString();
    }
    return connection;
}
