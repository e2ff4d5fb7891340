// The socket of one connection to the local machine-learning service, living
// on that connection's network thread. It connects, reconnects a while after
// every failed attempt or lost connection, writes what it is given and cuts
// what it receives into lines (each ending in its line feed). A line longer
// than the limit drops the connection, which then reconnects. Lines handed on
// and not yet taken are bounded: at the bound the worker stops reading, so
// that the service waits, until the taker reports lines taken.
#pragma once

#include <atomic>

#include <QAbstractSocket>
#include <QByteArray>
#include <QMetaType>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QTimer>

class QTcpSocket;

struct network_worker_settings
{
    int reconnect_delay_ms = 1000;
    // The ceiling of every line, whatever limit the connection sets: room
    // for a mask of several thousand pixels square, PNG-encoded and then
    // Base64-encoded.
    qint64 max_line_length = 128 * 1024 * 1024;
    // Lines handed on and not yet taken, at most; and their bytes, at most
    // (a single line beyond it still goes).
    int max_lines_waiting = 256;
    qint64 max_bytes_waiting = 64 * 1024 * 1024;
};

class NetworkWorker : public QObject
{
    Q_OBJECT
public:
    using Settings = network_worker_settings;

    explicit NetworkWorker(Settings settings = Settings());
    ~NetworkWorker() override;

    // Both may be called from any thread: they read what the worker recorded
    // at the socket's last state change.
    bool isConnected() const;
    // "address:port" of the peer while connected, else empty.
    QString peerAddressText() const;
    // The taker of lineReady reports each line once it has handled it; any thread.
    void lineTaken(qint64 length);
    // Drops the connection, which then comes back as after any loss; on the
    // worker's thread only (a taker of lineReady connected directly).
    void dropConnection();

signals:
    void stateChanged(QAbstractSocket::SocketState state);
    void lineReady(QByteArray data, int lineNo, qlonglong timestamp);
    // Sent just before the connection is dropped for a line beyond the limit.
    void lineTooLong(qlonglong limit);

private slots:
    void socket_ready_read();

public slots:
    void connectToHost(QString host, ushort port);
    void reconnect();
    void write(QByteArray data);
    // The longest line taken from now on (never above the settings' ceiling).
    void setLineLimit(qlonglong bytes);

private:
    static constexpr ushort no_port = 0xffff;

    void socket_state_changed(QAbstractSocket::SocketState state);
    void socket_disconnected();
    void schedule_reconnect();
    void drop_overlong_line(qint64 length);
    // Hands on the complete lines at the front of the read buffer; false when
    // it stopped at the bound of lines waiting or dropped the connection.
    bool hand_on_lines();
    bool waiting_full() const;
    // Stops reading until lines are taken.
    void pause();

    QString host;
    ushort port = no_port;
    QTcpSocket* socket = nullptr;
    // One pending reconnection at most, however many losses and failures ask for one.
    QTimer reconnect_timer;
    QByteArray read_buffer;
    int line_count = 0;
    int drops = 0;  // connections dropped by dropConnection
    const Settings settings;
    qint64 line_limit;
    // Lines handed on and not yet taken, and their bytes.
    std::atomic<int> lines_waiting{0};
    std::atomic<qint64> bytes_waiting{0};
    std::atomic<bool> paused{false};
    // Complete lines wait in the read buffer since the last pause.
    bool lines_held = false;

    mutable QMutex peer_mutex;
    bool connected = false;
    QString peer_text;
};

Q_DECLARE_METATYPE(NetworkWorker*)
