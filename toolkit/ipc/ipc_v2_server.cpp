/*
 * Accepts local TCP connections, keeps the newest one whose owner is this process's user as the
 * peer, and exchanges frames with it. A socket passes the owner check before it is attached; from
 * then on its readyRead feeds the base class. A lost, replaced or misbehaving peer goes through
 * release_peer, which detaches it first and then lets it close and delete itself, so the rest of
 * the code deals with just one socket, or none.
 */
#include "toolkit/ipc/ipc_v2_server.h"

#include <unistd.h>

#include <QTcpSocket>
#include <QTimer>

namespace zev
{
namespace
{
// Bytes Qt reads ahead from the system for one peer; beyond them the kernel's
// flow control holds the peer back until the channel has read on.
constexpr qint64 peer_read_buffer_bytes = 1024 * 1024;
// How long the replies written to a released peer have to reach it.
constexpr int released_peer_grace_ms = 10000;

const char send_data_signature[] = "virtual void zev::ipc_v2_server::send_data(const QByteArray&)";
}  // namespace

ipc_v2_server::ipc_v2_server(QObject* parent) : ipc_v2(parent), server(this), lookup(&tcp_socket_owner)
{
    connect(&server, &QTcpServer::newConnection, this, &ipc_v2_server::on_new_connection);
}

ipc_v2_server::~ipc_v2_server()
{
    // The sockets die with the TCP server; none may call back into this
    // half-destroyed endpoint on its way out.
    server.disconnect(this);
    // Disconnected before deletion, because a connected socket can emit disconnected while it is
    // destroyed, and that would lead into release_peer.
    if (peer) {
        peer->disconnect(this);
        delete peer;
        peer = nullptr;
    }
}

bool ipc_v2_server::listen(const QString& endpoint, bool paused, std::optional<quint16> port)
{
    // Only the flag changes here, so passing false starts no command that already waits; resume
    // does that. Closing the listener below leaves a connected peer attached.
    set_paused(paused);
    if (server.isListening())
        server.close();
    return server.listen(QHostAddress::LocalHost, port.value_or(port_for_name(endpoint)));
}

bool ipc_v2_server::is_listening() const
{
    return server.isListening();
}

void ipc_v2_server::set_owner_lookup(owner_lookup owner)
{
    lookup = std::move(owner);
}

bool ipc_v2_server::is_connected() const
{
    return peer && peer->isValid() && peer->isOpen() && peer->state() == QAbstractSocket::ConnectedState;
}

int ipc_v2_server::error() const
{
    return int(server.serverError());
}

QString ipc_v2_server::error_string() const
{
    return server.errorString();
}

QString ipc_v2_server::endpoint_name() const
{
    return QStringLiteral("<server>");
}

bool ipc_v2_server::is_current_connection(const QIODevice* device) const
{
    // A replaced peer's socket no longer equals peer, so answers to its waiting commands fail this
    // test.
    return device && device == peer && is_connected();
}

bool ipc_v2_server::is_own_user(QTcpSocket* socket) const
{
    const tcp_connection_ends ends{socket->peerAddress(), socket->peerPort(), socket->localAddress(),
                                   socket->localPort()};
    // Without a lookup function the owner counts as unknown, and an unknown owner is refused below
    // just like a foreign one.
    const std::optional<uint> owner = lookup ? lookup(ends) : std::nullopt;
    if (!owner) {
        qWarning("%s: Refused the connection from %s:%d: its owner cannot be found.", qUtf8Printable(endpoint_name()),
                 qUtf8Printable(socket->peerAddress().toString()), socket->peerPort());
        return false;
    }
    if (*owner != uint(geteuid())) {
        qWarning("%s: Refused the connection from %s:%d: it runs as user %u, not as this user.",
                 qUtf8Printable(endpoint_name()), qUtf8Printable(socket->peerAddress().toString()),
                 socket->peerPort(), *owner);
        return false;
    }
    return true;
}

void ipc_v2_server::on_new_connection()
{
    // One signal may stand for several waiting sockets, so the loop empties the queue. If two
    // acceptable ones wait, the first becomes peer and is released when the second takes over.
    while (QTcpSocket* socket = server.nextPendingConnection()) {
        // Checked before close_peer and before readyRead is connected, so a refused socket neither
        // displaces the current peer nor gets a byte to the frame reader.
        if (!is_own_user(socket)) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        if (peer)
            close_peer();
        peer = socket;
        peer_address = socket->peerAddress().toString();
        peer_port = socket->peerPort();
        peer->setReadBufferSize(peer_read_buffer_bytes);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read_frames(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] { on_peer_disconnected(socket); });
        qInfo("Peer connected from %s:%d", qUtf8Printable(peer_address), peer_port);
    }
}

void ipc_v2_server::on_peer_disconnected(QTcpSocket* socket)
{
    if (socket == peer)
        release_peer();
}

void ipc_v2_server::close_peer()
{
    if (peer)
        release_peer();
}

void ipc_v2_server::release_peer()
{
    QTcpSocket* socket = peer;
    // Cleared first, so that is_connected and send_data stop using the socket while it closes.
    // Dropping its connections to this object next keeps its remaining signals from reaching the
    // endpoint again.
    peer = nullptr;
    socket->disconnect(this);
    forget_connection(socket);
    qInfo("Peer %s:%d disconnected", qUtf8Printable(peer_address), peer_port);
    // Replies already written still reach a peer that is closed on purpose.
    if (socket->state() == QAbstractSocket::UnconnectedState) {
        socket->deleteLater();
        return;
    }
    // Connected before disconnectFromHost is called, since that can emit disconnected immediately
    // when nothing is left to send.
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    // A peer that never reads them would keep the socket and its buffers.
    QTimer::singleShot(released_peer_grace_ms, socket, [socket] {
        // The socket is also the timer's context, so this does not run once the socket has been
        // deleted.
        socket->abort();
        socket->deleteLater();
    });
    socket->disconnectFromHost();
}

void ipc_v2_server::drop_connection(QIODevice* device)
{
    if (!peer || device != peer)
        return;
    // Kept in a local because release_peer clears peer. The abort then cuts short the orderly
    // close begun there and discards unsent replies; deletion is deferred, so the pointer is still
    // valid.
    QTcpSocket* socket = peer;
    release_peer();
    socket->abort();
}

void ipc_v2_server::send_data(const QByteArray& frame)
{
    if (!peer) {
        qWarning("%s: No peer is connected; a frame of %lld bytes is dropped.", qUtf8Printable(endpoint_name()),
                 qlonglong(frame.size()));
        return;
    }
    const qint64 written = peer->write(frame);
    if (written < 0)
        qWarning("%s: write() failed: %s (%d).", qUtf8Printable(endpoint_name()),
                 qUtf8Printable(peer->errorString()), int(peer->error()));
    else if (written < frame.size())
        qWarning("%s: Failed to write all data to peer %s. (%lld/%lld)", send_data_signature,
                 qUtf8Printable(endpoint_name()), qlonglong(written), qlonglong(frame.size()));
    peer->flush();
}
}  // namespace zev
