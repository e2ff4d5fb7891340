// The connecting end of the channel: an endpoint that connects to a server
// on 127.0.0.1 at the port of its endpoint name. No reconnection.
#pragma once

#include <QTcpSocket>

#include "toolkit/ipc/ipc_v2.h"

namespace zev
{
class ipc_v2_client : public ipc_v2
{
    Q_OBJECT

public:
    explicit ipc_v2_client(QObject* parent = nullptr);
    ~ipc_v2_client() override;

    // Connects and waits up to 100 ms; whether the connection is up. Emits
    // ready() once it is.
    bool connect_to(const QString& endpoint);

    bool is_connected() const override;
    int error() const override;
    QString error_string() const override;
    void send_data(const QByteArray& frame) override;
    QString endpoint_name() const override;

protected:
    bool is_current_connection(const QIODevice* device) const override;
    void drop_connection(QIODevice* device) override;

private:
    QString endpoint;
    QTcpSocket socket;
};
}  // namespace zev
