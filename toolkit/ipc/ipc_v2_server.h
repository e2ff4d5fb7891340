// The listening end of the channel: one peer at a time on 127.0.0.1 at the
// port of the endpoint name. Only a peer that runs as our own user is
// accepted; a newer accepted peer replaces the older one.
#pragma once

#include <functional>
#include <optional>

#include <QTcpServer>

#include "toolkit/ipc/ipc_v2.h"
#include "toolkit/ipc/tcp_socket_owner.h"

class QTcpSocket;

namespace zev
{
class ipc_v2_server : public ipc_v2
{
    Q_OBJECT

public:
    // The user id owning the far end of an accepted connection; none when it
    // cannot be found. Tests put their own in place of the system tables.
    using owner_lookup = std::function<std::optional<uint>(const tcp_connection_ends&)>;

    explicit ipc_v2_server(QObject* parent = nullptr);
    ~ipc_v2_server() override;

    // Listens at the port of the name, or at the port given (0: one the system
    // picks, read back through port()); commands wait while paused. Writes no
    // message: the caller reports a failure through error and error_string.
    bool listen(const QString& endpoint, bool paused, std::optional<quint16> port = std::nullopt);
    bool is_listening() const;
    quint16 port() const { return server.serverPort(); }
    // Closes the current peer, if any, as if it had disconnected.
    void close_peer();

    void set_owner_lookup(owner_lookup lookup);

    bool is_connected() const override;
    int error() const override;
    QString error_string() const override;
    void send_data(const QByteArray& frame) override;
    QString endpoint_name() const override;

protected:
    bool is_current_connection(const QIODevice* device) const override;
    void drop_connection(QIODevice* device) override;

private:
    void on_new_connection();
    void on_peer_disconnected(QTcpSocket* socket);
    bool is_own_user(QTcpSocket* socket) const;
    void release_peer();

    QTcpServer server;
    QTcpSocket* peer = nullptr;
    // Kept from the accept: an unconnected socket no longer knows them.
    QString peer_address;
    quint16 peer_port = 0;
    owner_lookup lookup;
};
}  // namespace zev
