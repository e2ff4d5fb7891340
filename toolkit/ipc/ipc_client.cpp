/*
 * Connects to a named local server and feeds its socket into the command handling of the base
 * class. use() stores the name and connects; do_call() tries to connect again when the socket is
 * not open, so a later call can restore a lost connection. Received bytes go to read_frames(), and
 * broken framing aborts the socket.
 */
#include "toolkit/ipc/ipc_client.h"

namespace zev
{
namespace
{
constexpr int connect_wait_ms = 100;
}  // namespace

ipc_client::ipc_client(QObject* parent) : ipc(parent)
{
    connect(&socket, &QLocalSocket::readyRead, this, &ipc_client::on_received_data);
    connect(&socket, &QLocalSocket::disconnected, this, &ipc_client::on_server_closed);
}

ipc_client::~ipc_client()
{
    // Detached first, so that closing the socket cannot call on_server_closed() during
    // destruction.
    socket.disconnect(this);
    if (socket.isOpen())
        socket.close();
}

void ipc_client::use(const QString& name)
{
    if (name.isEmpty()) {
        qCritical("ipc_client::use called with empty endpoint. Returning now.");
        return;
    }
    if (socket.isOpen())
        return;
    endpoint = name;
    connect_socket();
}

void ipc_client::connect_socket()
{
    // The same socket object serves every connection, so the reader would see no change of device
    // and would join an old partial frame to the new stream.
    forget_buffered_bytes();
    socket.connectToServer(endpoint, QIODevice::ReadWrite);
    socket.waitForConnected(connect_wait_ms);
}

bool ipc_client::is_connected() const
{
    return socket.isOpen();
}

void ipc_client::do_call(const QString& command, const QByteArray& argument_bytes)
{
    if (!is_connected()) {
        if (endpoint.isEmpty()) {
            qCritical("IPC endpoint is not set! Aborting do_call");
            return;
        }
        connect_socket();
        if (!is_connected()) {
            qCritical("IPC connection %s not open!", qUtf8Printable(endpoint));
            return;
        }
    }
    write_frame(&socket, command, argument_bytes);
}

void ipc_client::on_received_data()
{
    if (!read_frames(&socket))
        socket.abort();
}

void ipc_client::on_server_closed()
{
    qWarning("Server closed connection");
    if (socket.isOpen())
        socket.close();
}
}  // namespace zev
