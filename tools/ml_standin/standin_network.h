// One network of the stand-in service: a listening socket whose clients each get a session.
#pragma once

#include <QHostAddress>
#include <QObject>
#include <QTcpServer>

#include "tools/ml_standin/standin_options.h"

namespace ml_standin
{
class standin_network : public QObject
{
    Q_OBJECT
public:
    standin_network(network_endpoint endpoint, const options& settings, QObject* parent = nullptr);

    bool listen(const QHostAddress& address);
    QString errorText() const { return server.errorString(); }
    const QString& name() const { return endpoint.name; }
    quint16 port() const { return server.serverPort(); }

private:
    void accept();

    const network_endpoint endpoint;
    const options settings;
    QTcpServer server;
    int connection_count = 0;
};
}  // namespace ml_standin
