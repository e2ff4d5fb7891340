// Which proxy the remote service's requests take. It is set on the service's
// own network manager only: a process-wide setting would also steer the
// program's other sockets (the partner's channel, the local service), which
// keep the application's default of no proxy.
#pragma once

#include <QList>
#include <QNetworkProxy>
#include <QPointer>
#include <QString>

#include "ml/stellon_proxy_relay.h"

namespace stellon
{
// "localhost" or a loopback address (IPv4 or IPv6), as a URL's host gives it.
bool isLoopbackHost(const QString& host);

// The proxy the application set, else the system's (the environment's
// https_proxy, http_proxy and no_proxy), whatever the application's default
// for its other sockets; none for a loopback host. With a relay, an HTTP
// proxy is reached through it.
class ServiceProxyFactory : public QNetworkProxyFactory
{
public:
    explicit ServiceProxyFactory(ProxyRelay* relay = nullptr) : relay(relay) {}
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override;

private:
    QPointer<ProxyRelay> relay;
};
}  // namespace stellon
