// The connecting end of the one-way local channel.
#pragma once

#include <QLocalSocket>

#include "toolkit/ipc/ipc.h"

namespace zev
{
class ipc_client : public ipc
{
    Q_OBJECT

public:
    explicit ipc_client(QObject* parent = nullptr);
    ~ipc_client() override;

    // Connects to the local server of that name and waits up to 100 ms.
    void use(const QString& endpoint);

    bool is_connected() const override;
    void do_call(const QString& command, const QByteArray& argument_bytes) override;

private slots:
    void on_received_data();
    void on_server_closed();

private:
    void connect_socket();

    QString endpoint;
    QLocalSocket socket;
};
}  // namespace zev
