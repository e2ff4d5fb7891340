/*
 * Picks the proxies for one request: none for a loopback host, otherwise the application's or the
 * system's, each then offered to the relay.
 */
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
    QList<QNetworkProxy> proxies;
    if (application.type() != QNetworkProxy::DefaultProxy && application.type() != QNetworkProxy::NoProxy)
        proxies = {application};
    else
        proxies = systemProxyForQuery(query);
    // Qt expects at least one entry from a factory.
    if (proxies.isEmpty())
        proxies.append(QNetworkProxy(QNetworkProxy::NoProxy));
    // The QPointer turns null if the relay is destroyed first; standIn() hands back anything but
    // an HTTP proxy unchanged, so a "no proxy" entry stays direct.
    if (relay)
        for (QNetworkProxy& proxy : proxies)
            proxy = relay->standIn(proxy);
    return proxies;
}
}  // namespace stellon
