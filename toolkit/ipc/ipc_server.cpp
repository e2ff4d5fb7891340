/*
 * Listens on a local name and exchanges commands with a single peer socket. A non-null peer is
 * what counts as connected: it is set when a connection is accepted and cleared when that socket
 * disconnects. Commands the peer had already queued stay in the base class's queue and still run
 * after it has gone.
 */
#include "toolkit/ipc/ipc_server.h"

#include <QLocalSocket>

namespace zev
{
// The access option is set here because it takes effect only when listen() is called afterwards.
ipc_server::ipc_server(QObject* parent) : ipc(parent)
{
    connect(&server, &QLocalServer::newConnection, this, &ipc_server::on_server_connection_pending);
    // The socket file is this user's alone.
    server.setSocketOptions(QLocalServer::UserAccessOption);
    server.setMaxPendingConnections(1);
}

ipc_server::~ipc_server()
{
    server.disconnect(this);
    if (peer) {
        // Closing the peer can emit disconnected, and on_peer_closed() would then clear the
        // pointer in the middle of this teardown.
        disconnect(peer_read_connection);
        disconnect(peer_closed_connection);
        peer->close();
        delete peer;
        peer = nullptr;
    }
    server.close();
}

bool ipc_server::listen(const QString& endpoint)
{
    // A server that already listens would refuse a second listen(). Closing it does not affect an
    // established peer.
    if (server.isListening())
        server.close();
    if (server.listen(endpoint))
        return true;
    qWarning() << "Failed to listen on endpoint" << endpoint
               << " trying to clean up a previously exising LocalServer that didn't shutdown properly";
    QLocalServer::removeServer(endpoint);
    return server.listen(endpoint);
}

bool ipc_server::is_listening() const
{
    return server.isListening();
}

bool ipc_server::is_connected() const
{
    return peer != nullptr;
}

void ipc_server::do_call(const QString& command, const QByteArray& argument_bytes)
{
    if (!peer) {
        qCritical("Trying to call a function without peer connected");
        return;
    }
    write_frame(peer, command, argument_bytes);
}

void ipc_server::on_server_connection_pending()
{
    if (!server.hasPendingConnections())
        return;
    qDebug("New pending IPC connection");
    if (peer) {
        qDebug("Already have a peer. Skipping");
        return;
    }
    qDebug("Accepting new peer");
    peer = server.nextPendingConnection();
    // An unfinished frame of the former peer must not run into the first bytes of this one.
    forget_buffered_bytes();
    peer_read_connection = connect(peer, &QLocalSocket::readyRead, this, &ipc_server::on_peer_received_data);
    peer_closed_connection = connect(peer, &QLocalSocket::disconnected, this, &ipc_server::on_peer_closed);
}

void ipc_server::on_peer_received_data()
{
    // Aborting may emit disconnected at once and so run on_peer_closed(), which clears peer;
    // nothing may use the pointer after this.
    if (peer && !read_frames(peer))
        peer->abort();
}

void ipc_server::on_peer_closed()
{
    if (!peer) {
        qDebug("Peer closing connection but no peer assigned. What is going on?");
        return;
    }
    qDebug("Peer closing connection");
    disconnect(peer_read_connection);
    disconnect(peer_closed_connection);
    forget_buffered_bytes();
    // This slot runs inside a signal of the peer itself, so its deletion has to wait for the event
    // loop.
    peer->deleteLater();
    peer = nullptr;
}
}  // namespace zev
