// Which proxy the remote service's requests take. It is set on the service's
// own network manager only: a process-wide setting would also steer the
// program's other sockets (the partner's channel, the local service), which
// keep the application's default of no proxy.
#pragma once

#include <QList>
#include <QNetworkProxy>
#include <QString>

namespace stellon
{
// "localhost" or a loopback address (IPv4 or IPv6), as a URL's host gives it.
bool isLoopbackHost(const QString& host);

// The proxy the application set, else the system's (the environment's
// https_proxy, http_proxy and no_proxy), whatever the application's default
// for its other sockets; none for a loopback host.
class ServiceProxyFactory : public QNetworkProxyFactory
{
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override;
};
}  // namespace stellon
