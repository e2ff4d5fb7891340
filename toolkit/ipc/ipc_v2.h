// One end of the remote-control channel, without its transport: the table of
// command handlers, the queues of received commands and replies, running the
// handlers strictly one after another, in the order they came, from the
// event loop (none starts while another's handler runs, its own event
// processing included) and answering each command on the connection it came
// from, and sending this end's own commands, each with a response object. At
// most channel_format's max_queued_commands wait, over all connections
// together; a command sent beyond them is answered at once with an error and
// not run. The commands of a connection that is released (gone or replaced)
// still run in their turn; their answers, which only that connection could
// read, are dropped. The server and client supply the connection.
#pragma once

#include <functional>

#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include "toolkit/ipc/frame_reader.h"

class QIODevice;

namespace zev
{
class ipc_v2_response;

class ipc_v2 : public QObject
{
    Q_OBJECT

public:
    struct queued_command
    {
        QString name;
        qint32 id = 0;
        QVariantMap arguments;
        // The connection the command came from: its reply goes there or nowhere.
        QPointer<QIODevice> origin;
        // What the frame counts against the queue's bound.
        qint64 bytes = 0;
    };

    struct queued_reply
    {
        qint32 id = 0;
        QVariant value;
        QPointer<QIODevice> origin;
        qint64 bytes = 0;
    };

    explicit ipc_v2(QObject* parent = nullptr);
    ~ipc_v2() override;

    // The loopback port of an endpoint name: 1025 plus the sum of the name's
    // UTF-8 bytes, taken as signed, in 16 bits, modulo 64511.
    static quint16 port_for_name(const QString& name);

    // A later registration under the same name replaces the earlier one.
    // A void handler's command is answered without a value.
    void register_void_command(const QString& name, const std::function<void(QVariantMap)>& handler);
    void register_command(const QString& name, const std::function<QVariant(QVariantMap)>& handler);

    // Tells whether a received command must wait its turn (the owner runs a
    // long operation it must not run inside). A held command stays in its
    // queue, unanswered, and is asked about again every hold_retry_ms; the
    // commands behind it wait with it, held or not, so that none answers or
    // acts ahead of it. Empty: none is held.
    using hold_predicate = std::function<bool(const queued_command& command)>;
    void set_hold(hold_predicate holds);
    static constexpr int hold_retry_ms = 50;

    // While paused, received commands wait in their queue; replies still arrive.
    void pause();
    void resume();
    bool is_paused() const { return paused; }

    virtual bool is_connected() const = 0;
    virtual int error() const = 0;
    virtual QString error_string() const = 0;
    // Sends a command; the caller owns the handling and disposal of the response.
    virtual ipc_v2_response* call(const QString& command, const QVariantMap& arguments);
    // Sends a command whose reply is not wanted.
    virtual void send(const QString& command, const QVariantMap& arguments);
    // Sends and waits for the reply; invalid when none came within the time-out.
    virtual QVariant call_and_wait(const QString& command, const QVariantMap& arguments, int timeout_ms);
    // Writes one whole frame to the connected peer.
    virtual void send_data(const QByteArray& frame) = 0;
    // Queues every whole frame the connection has delivered.
    virtual void read_frames(QIODevice* device);
    // The name that opens every log text of the endpoint.
    virtual QString endpoint_name() const = 0;

    // When set, every handler call is logged with its duration.
    bool verbose = false;

signals:
    void ready();

protected:
    // Whether the connection is still the one attached: replies to commands
    // of a connection that has gone are dropped.
    virtual bool is_current_connection(const QIODevice* device) const = 0;
    // The connection broke the framing and must go.
    virtual void drop_connection(QIODevice* device) = 0;
    // The transport calls this when a connection starts.
    void forget_buffered_bytes() { frames.clear(); }
    // The transport calls this when a connection is released (gone or
    // replaced): its part of a frame is dropped; its waiting commands stay.
    void forget_connection(const QIODevice* device);
    // Sets the flag alone; resume also starts the queue.
    void set_paused(bool value) { paused = value; }

private:
    void execute_next();
    // Arms the one run of execute_next, unless one is armed.
    void arm_run(int delay_ms);
    // Answers a command past the bound of waiting commands with an error.
    void refuse_command(qint32 id, const QString& name, QIODevice* device);
    // Runs the command's handler and answers it.
    void run_command(const queued_command& entry);
    // The head of the queue when it is not held, or -1.
    int next_runnable() const;
    void retry_held_later();
    void execute_next_reply();
    void send_reply(qint32 id, const QVariant& result, const QString& command, const QPointer<QIODevice>& origin);
    void deliver_reply(qint32 id, const QVariant& value);
    void queue_frame(const frame_reader::frame& frame, QIODevice* device);
    void count_taken(qint64 bytes, bool command);
    // Drops the waiting commands and replies of the connection.
    void forget_queued_from(const QIODevice* device);

    // What waits in the queues, over all connections together.
    qint64 queued_bytes = 0;
    int queued_commands = 0;
    // Commands refused since the last one taken.
    int refused_in_a_row = 0;
    bool run_armed = false;

    frame_reader frames{frame_reader::layout::with_id};
    bool paused = false;
    bool executing = false;
    QList<queued_command> command_queue;
    hold_predicate holds;
    bool hold_retry_scheduled = false;
    bool executing_reply = false;
    QList<queued_reply> reply_queue;
    qint32 next_id = 1;
    QMap<QString, std::function<QVariant(QVariantMap)>> handlers;
    // Responses are children of the endpoint; a sender may still delete one early.
    QMap<qint32, QPointer<ipc_v2_response>> pending;
};
}  // namespace zev
