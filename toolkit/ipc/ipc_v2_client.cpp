/*
 * Runs one TCP connection to a local server, passing received bytes to the base class and writing
 * outgoing frames. connect_to starts it; from then on the socket's signals drive the work:
 * connected discards leftover bytes and announces ready, readyRead has frames read, and
 * disconnected, which drop_connection also brings about, discards a partial frame.
 */
#include "toolkit/ipc/ipc_v2_client.h"

#include <QHostAddress>

namespace zev
{
namespace
{
constexpr int v2_connect_wait_ms = 100;
constexpr qint64 read_buffer_bytes = 1024 * 1024;
}  // namespace

ipc_v2_client::ipc_v2_client(QObject* parent) : ipc_v2(parent), socket(this)
{
    socket.setReadBufferSize(read_buffer_bytes);
    connect(&socket, &QTcpSocket::connected, this, [this] {
        qDebug("Connected to %s.", qUtf8Printable(endpoint_name()));
        forget_buffered_bytes();
        emit ready();
    });
    connect(&socket, &QTcpSocket::disconnected, this, [this] {
        qDebug("Disconnected from %s.", qUtf8Printable(endpoint_name()));
        forget_connection(&socket);
    });
    connect(&socket, &QTcpSocket::readyRead, this, [this] { read_frames(&socket); });
}

ipc_v2_client::~ipc_v2_client()
{
    // The socket is a member: its last signals must not reach this endpoint.
    socket.disconnect(this);
}

bool ipc_v2_client::connect_to(const QString& name)
{
    // Stored before connecting: the connected handler logs this name and can run inside
    // waitForConnected, so ready() may be emitted before this call returns.
    endpoint = name;
    // The port depends only on the name's byte sum, so "ab" and "ba" both give 1025 + 97 + 98 =
    // 1220.
    socket.connectToHost(QHostAddress::LocalHost, port_for_name(name), QIODevice::ReadWrite);
    socket.waitForConnected(v2_connect_wait_ms);
    return is_connected();
}

bool ipc_v2_client::is_connected() const
{
    return socket.state() == QAbstractSocket::ConnectedState && socket.isValid() && socket.isOpen();
}

int ipc_v2_client::error() const
{
    return int(socket.error());
}

QString ipc_v2_client::error_string() const
{
    return socket.errorString();
}

QString ipc_v2_client::endpoint_name() const
{
    return endpoint;
}

bool ipc_v2_client::is_current_connection(const QIODevice* device) const
{
    return device == &socket && is_connected();
}

void ipc_v2_client::drop_connection(QIODevice* device)
{
    if (device == &socket)
        socket.abort();
}

void ipc_v2_client::send_data(const QByteArray& frame)
{
    const qint64 written = socket.write(frame);
    if (written < 0)
        qWarning("%s: write() failed: %s (%d).", qUtf8Printable(endpoint_name()), qUtf8Printable(socket.errorString()),
                 int(socket.error()));
    else if (written < frame.size())
        qWarning("%s: Failed to write all data to socket. (%lld/%lld)", qUtf8Printable(endpoint_name()),
                 qlonglong(written), qlonglong(frame.size()));
    // Hands the system what it takes now, without blocking; the event loop sends the rest.
    socket.flush();
}
}  // namespace zev
