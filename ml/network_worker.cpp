#include "ml/network_worker.h"

#include <algorithm>

#include <QDateTime>
#include <QHostAddress>
#include <QMutexLocker>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include "ml/ml_direct_log.h"

NetworkWorker::NetworkWorker(Settings worker_settings)
    : settings(worker_settings), line_limit(worker_settings.max_line_length)
{
    socket = new QTcpSocket(this);
    // Kept small so that a pause in reading reaches the service.
    socket->setReadBufferSize(64 * 1024);
    reconnect_timer.setSingleShot(true);
    reconnect_timer.setTimerType(Qt::PreciseTimer);
    reconnect_timer.setInterval(settings.reconnect_delay_ms);
    connect(&reconnect_timer, &QTimer::timeout, this, &NetworkWorker::reconnect);
    connect(socket, &QTcpSocket::readyRead, this, &NetworkWorker::socket_ready_read);
    connect(socket, &QAbstractSocket::stateChanged, this, &NetworkWorker::socket_state_changed);
    connect(socket, &QAbstractSocket::disconnected, this, &NetworkWorker::socket_disconnected);
    qInfo("Worker created (t=%p)", static_cast<void*>(QThread::currentThread()));
}

NetworkWorker::~NetworkWorker()
{
    // The socket closes with the worker; nobody is left to hear about it or to reconnect.
    socket->disconnect(this);
}

bool NetworkWorker::isConnected() const
{
    QMutexLocker lock(&peer_mutex);
    return connected;
}

QString NetworkWorker::peerAddressText() const
{
    QMutexLocker lock(&peer_mutex);
    return peer_text;
}

void NetworkWorker::lineTaken(qint64 length)
{
    --lines_waiting;
    bytes_waiting -= length;
    if (!waiting_full() && paused.exchange(false))
        QMetaObject::invokeMethod(this, &NetworkWorker::socket_ready_read, Qt::QueuedConnection);
}

bool NetworkWorker::waiting_full() const
{
    const int lines = lines_waiting;
    return lines > 0 && (lines >= settings.max_lines_waiting || bytes_waiting >= settings.max_bytes_waiting);
}

void NetworkWorker::pause()
{
    paused = true;
    // The taker may have caught up between the check and the flag: then
    // nobody else would resume.
    if (!waiting_full() && paused.exchange(false))
        QMetaObject::invokeMethod(this, &NetworkWorker::socket_ready_read, Qt::QueuedConnection);
}

void NetworkWorker::connectToHost(QString new_host, ushort new_port)
{
    host = std::move(new_host);
    port = new_port;
    reconnect();
}

void NetworkWorker::reconnect()
{
    // Nothing to do while an attempt runs or the connection stands.
    if (socket->state() != QAbstractSocket::UnconnectedState)
        return;
    socket->connectToHost(host, port, QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
}

void NetworkWorker::write(QByteArray data)
{
    if (socket->state() != QAbstractSocket::ConnectedState)
    {
        // The connection hears of the loss through stateChanged and sends the image again.
        qCWarning(ml_direct_log, "Not connected to %s:%u: %lld bytes not sent.", qUtf8Printable(host), unsigned(port),
                  static_cast<long long>(data.size()));
        return;
    }
    socket->write(data);
}

void NetworkWorker::setLineLimit(qlonglong bytes)
{
    line_limit = bytes > 0 ? std::min<qint64>(bytes, settings.max_line_length) : settings.max_line_length;
}

void NetworkWorker::schedule_reconnect()
{
    if (!host.isEmpty() && port != no_port && !reconnect_timer.isActive())
        reconnect_timer.start();
}

void NetworkWorker::socket_state_changed(QAbstractSocket::SocketState state)
{
    if (state == QAbstractSocket::UnconnectedState)
    {
        read_buffer.clear();
        lines_held = false;
        schedule_reconnect();
    }
    else if (state == QAbstractSocket::ConnectedState)
    {
        // Later reconnections go straight to the address, without a name lookup.
        host = socket->peerAddress().toString();
        port = socket->peerPort();
    }
    {
        QMutexLocker lock(&peer_mutex);
        connected = state == QAbstractSocket::ConnectedState;
        peer_text = connected ? socket->peerAddress().toString() + ":" + QString::number(socket->peerPort())
                              : QString();
    }
    emit stateChanged(state);
}

void NetworkWorker::socket_disconnected()
{
    schedule_reconnect();
}

void NetworkWorker::drop_overlong_line(qint64 length)
{
    qCCritical(ml_direct_log, "A line from %s:%u exceeds %lld bytes (%lld received); dropping the connection.",
               qUtf8Printable(host), unsigned(port), static_cast<long long>(line_limit),
               static_cast<long long>(length));
    emit lineTooLong(line_limit);
    dropConnection();
}

void NetworkWorker::dropConnection()
{
    ++drops;
    read_buffer.clear();
    lines_held = false;
    socket->abort();
}

bool NetworkWorker::hand_on_lines()
{
    lines_held = false;
    int start = 0;
    for (int end = read_buffer.indexOf('\n'); end >= 0; end = read_buffer.indexOf('\n', start))
    {
        const int length = end + 1 - start;
        if (length > line_limit)
        {
            drop_overlong_line(length);
            return false;
        }
        if (waiting_full())
        {
            read_buffer.remove(0, start);
            lines_held = true;
            pause();
            return false;
        }
        ++line_count;
        ++lines_waiting;
        bytes_waiting += length;
        const int drops_before = drops;
        emit lineReady(read_buffer.mid(start, length), line_count, QDateTime::currentMSecsSinceEpoch());
        // The taker dropped the connection, and the rest of the buffer with it.
        if (drops != drops_before)
            return false;
        start = end + 1;
    }
    read_buffer.remove(0, start);
    if (read_buffer.size() > line_limit)
    {
        drop_overlong_line(read_buffer.size());
        return false;
    }
    return true;
}

void NetworkWorker::socket_ready_read()
{
    // Lines left behind at the bound go first.
    if (lines_held && !hand_on_lines())
        return;
    char scratch[4096];
    while (socket->bytesAvailable() > 0)
    {
        // What is not read stays with the socket, whose small buffer then
        // fills and leaves the rest with the service.
        if (waiting_full())
            return pause();
        const qint64 count = socket->read(scratch, sizeof scratch);
        if (count <= 0)
            break;
        const QByteArray chunk = QByteArray::fromRawData(scratch, int(count));
        const bool ends_a_line = chunk.contains('\n');
        if (!ends_a_line && read_buffer.size() + count > line_limit)
            return drop_overlong_line(read_buffer.size() + count);
        read_buffer.append(chunk);
        if (ends_a_line && !hand_on_lines())
            return;
    }
}
