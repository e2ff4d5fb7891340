// The listening end of the one-way local channel: one peer at a time, on a
// local socket that only this user may open.
#pragma once

#include <QLocalServer>
#include <QMetaObject>

#include "toolkit/ipc/ipc.h"

class QLocalSocket;

namespace zev
{
class ipc_server : public ipc
{
    Q_OBJECT

public:
    explicit ipc_server(QObject* parent = nullptr);
    ~ipc_server() override;

    // Listens under the name, removing a stale socket file of a server that
    // did not shut down properly when the first attempt fails.
    bool listen(const QString& endpoint);
    bool is_listening() const;
    // The socket file's path while listening.
    QString full_server_name() const { return server.fullServerName(); }

    bool is_connected() const override;
    void do_call(const QString& command, const QByteArray& argument_bytes) override;

private slots:
    void on_server_connection_pending();
    void on_peer_received_data();
    void on_peer_closed();

private:
    QLocalServer server;
    QLocalSocket* peer = nullptr;
    QMetaObject::Connection peer_read_connection;
    QMetaObject::Connection peer_closed_connection;
};
}  // namespace zev
