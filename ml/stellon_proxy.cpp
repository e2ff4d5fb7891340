#include "ml/stellon_proxy.h"

#include <QHostAddress>

namespace stellon
{
bool isLoopbackHost(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

QList<QNetworkProxy> ServiceProxyFactory::queryProxy(const QNetworkProxyQuery& query)
{
    if (isLoopbackHost(query.peerHostName()))
        return {QNetworkProxy(QNetworkProxy::NoProxy)};
    // Qt reports "no proxy" when the application has set none.
    const QNetworkProxy application = QNetworkProxy::applicationProxy();
    if (application.type() != QNetworkProxy::DefaultProxy && application.type() != QNetworkProxy::NoProxy)
        return {application};
    QList<QNetworkProxy> system = systemProxyForQuery(query);
    if (system.isEmpty())
        system.append(QNetworkProxy(QNetworkProxy::NoProxy));
    return system;
}
}  // namespace stellon
