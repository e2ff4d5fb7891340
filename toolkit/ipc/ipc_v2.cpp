#include "toolkit/ipc/ipc_v2.h"

#include <algorithm>
#include <utility>

#include <QDateTime>
#include <QElapsedTimer>
#include <QIODevice>
#include <QTimer>

#include "toolkit/core/log_excerpt.h"
#include "toolkit/ipc/channel_format.h"
#include "toolkit/ipc/ipc_v2_response.h"
#include "toolkit/ipc/plain_value_reader.h"

namespace zev
{
namespace
{
constexpr int queue_step_ms = 5;

// A queued frame costs its payload and the entry that holds it.
constexpr qint64 queue_entry_bytes = 256;

qint64 queue_cost(const frame_reader::frame& frame)
{
    return frame.payload.size() + 2 * frame.text.size() + queue_entry_bytes;
}
}  // namespace

ipc_v2::ipc_v2(QObject* parent) : QObject(parent) {}

ipc_v2::~ipc_v2() = default;

quint16 ipc_v2::port_for_name(const QString& name)
{
    quint16 sum = 0;
    for (const char byte : name.toUtf8())
        sum = quint16(sum + static_cast<qint8>(byte));
    return quint16(1025 + sum % 64511);
}

void ipc_v2::register_void_command(const QString& name, const std::function<void(QVariantMap)>& handler)
{
    handlers.insert(name, [handler](QVariantMap arguments) {
        handler(arguments);
        return QVariant();
    });
}

void ipc_v2::register_command(const QString& name, const std::function<QVariant(QVariantMap)>& handler)
{
    handlers.insert(name, handler);
}

void ipc_v2::set_hold(hold_predicate predicate)
{
    holds = std::move(predicate);
}

int ipc_v2::next_runnable() const
{
    // Commands run in the order they came: one that is held holds those
    // behind it too, so that none answers or acts ahead of it.
    if (command_queue.isEmpty() || (holds && holds(command_queue.first())))
        return -1;
    return 0;
}

void ipc_v2::retry_held_later()
{
    if (hold_retry_scheduled)
        return;
    hold_retry_scheduled = true;
    QTimer::singleShot(hold_retry_ms, this, [this] {
        hold_retry_scheduled = false;
        if (!paused)
            execute_next();
    });
}

void ipc_v2::pause()
{
    paused = true;
}

void ipc_v2::resume()
{
    paused = false;
    arm_run(0);
}

void ipc_v2::arm_run(int delay_ms)
{
    // One run armed at a time, whatever the number of frames that came: each
    // run takes one command and arms the next, so the window serves its
    // events (and reads the peer) between two commands of a burst.
    if (run_armed)
        return;
    run_armed = true;
    QTimer::singleShot(delay_ms, this, [this] {
        run_armed = false;
        execute_next();
    });
}

ipc_v2_response* ipc_v2::call(const QString& command, const QVariantMap& arguments)
{
    auto* response = new ipc_v2_response(this);
    response->id = next_id++;
    response->start_ms = QDateTime::currentMSecsSinceEpoch();
    response->command = command;
    qDebug("%s: Sending command '%s' (%d)", qUtf8Printable(endpoint_name()), qUtf8Printable(command), response->id);
    send_data(channel_format::frame(channel_format::command_kind, response->id,
                                    channel_format::command_payload(command, arguments)));
    pending.insert(response->id, response);
    return response;
}

void ipc_v2::send(const QString& command, const QVariantMap& arguments)
{
    ipc_v2_response* response = call(command, arguments);
    connect(response, &ipc_v2_response::finished, response, &QObject::deleteLater);
}

QVariant ipc_v2::call_and_wait(const QString& command, const QVariantMap& arguments, int timeout_ms)
{
    const QPointer<ipc_v2> alive(this);
    const QPointer<ipc_v2_response> response = call(command, arguments);
    const qint32 id = response->id;
    const bool replied = response->wait(timeout_ms);
    if (!alive || !response)
        return QVariant();
    QVariant result;
    if (replied) {
        result = response->result();
    } else {
        pending.remove(id);
        response->cancel();
        qDebug("%s: Command '%s' (%d) timed out after %dms", qUtf8Printable(endpoint_name()),
               qUtf8Printable(command), id, timeout_ms);
    }
    response->deleteLater();
    return result;
}

void ipc_v2::read_frames(QIODevice* device)
{
    frames.take_from(device);
    for (;;) {
        frame_reader::frame frame;
        const frame_reader::result result = frames.next(frame);
        if (result == frame_reader::result::need_more)
            return;
        if (result == frame_reader::result::frame_ready) {
            if (queued_bytes + queue_cost(frame) <= channel_format::max_queued_bytes) {
                queue_frame(frame, device);
                continue;
            }
            // A peer that keeps sending while nothing is taken off the queue
            // (a long operation, a paused endpoint) would grow it without end.
            qWarning("%s: The peer has sent more than %lld bytes that wait to be handled; dropping the connection.",
                     qUtf8Printable(endpoint_name()), channel_format::max_queued_bytes);
            forget_queued_from(device);
        } else if (result == frame_reader::result::too_large) {
            qWarning("%s: The peer sent a frame of more than %lld bytes; dropping the connection.",
                     qUtf8Printable(endpoint_name()), channel_format::max_frame_bytes);
        } else {
            qWarning("%s: The peer sent a frame that cannot be read; dropping the connection.",
                     qUtf8Printable(endpoint_name()));
        }
        frames.clear();
        drop_connection(device);
        return;
    }
}

void ipc_v2::queue_frame(const frame_reader::frame& frame, QIODevice* device)
{
    plain_value_reader reader(frame.payload);
    if (frame.text == QLatin1String(channel_format::command_kind)) {
        QString name;
        QVariant arguments;
        if (!reader.read_string(name) || !reader.read_variant(arguments)) {
            // Run through the ordinary lookup under no name: no handler sees
            // it, and the peer still gets its answer.
            qWarning("%s: The payload of command %d does not decode; it is answered without a value.",
                     qUtf8Printable(endpoint_name()), frame.id);
            name.clear();
            arguments = QVariant();
        }
        const qint64 bytes = queue_cost(frame);
        if (queued_commands >= channel_format::max_queued_commands) {
            refuse_command(frame.id, name, device);
            return;
        }
        if (refused_in_a_row > 0) {
            qInfo("%s: Taking commands again; %d were refused while %d waited.", qUtf8Printable(endpoint_name()),
                  refused_in_a_row, channel_format::max_queued_commands);
            refused_in_a_row = 0;
        }
        queued_bytes += bytes;
        ++queued_commands;
        command_queue.append({name, frame.id, arguments.toMap(), device, bytes});
        if (!paused)
            arm_run(0);
        return;
    }
    QVariant value;
    if (!reader.read_variant(value)) {
        qWarning("%s: The payload of reply %d does not decode; it is taken as a reply without a value.",
                 qUtf8Printable(endpoint_name()), frame.id);
        value = QVariant();
    }
    const qint64 bytes = queue_cost(frame);
    queued_bytes += bytes;
    reply_queue.append({frame.id, value, device, bytes});
    QTimer::singleShot(0, this, &ipc_v2::execute_next_reply);
}

void ipc_v2::refuse_command(qint32 id, const QString& name, QIODevice* device)
{
    // Answered at once, so the peer hears of it and nothing waits for it;
    // the commands already waiting keep their turn.
    if (refused_in_a_row++ == 0)
        qWarning("%s: The peer has %d commands waiting to be handled; the commands it sends beyond them are "
                 "answered with an error and not run.",
                 qUtf8Printable(endpoint_name()), channel_format::max_queued_commands);
    send_reply(id,
               QStringLiteral("ERROR: Not run: %1 commands already wait to be handled.")
                   .arg(channel_format::max_queued_commands),
               name, device);
}

void ipc_v2::count_taken(qint64 bytes, bool command)
{
    queued_bytes -= bytes;
    if (command)
        --queued_commands;
}

void ipc_v2::forget_queued_from(const QIODevice* device)
{
    const auto from_device = [device](const auto& entry) { return entry.origin.data() == device; };
    for (int i = command_queue.size() - 1; i >= 0; --i)
        if (from_device(command_queue.at(i)))
            count_taken(command_queue.takeAt(i).bytes, true);
    for (int i = reply_queue.size() - 1; i >= 0; --i)
        if (from_device(reply_queue.at(i)))
            count_taken(reply_queue.takeAt(i).bytes, false);
}

void ipc_v2::forget_connection(const QIODevice* device)
{
    // What a partner sent before it left is carried out as sent (a load, a
    // save of the brush and a quit in one write): only its unfinished frame
    // goes. The replies it sent still answer this end's own calls.
    frames.clear();
    int waiting = 0;
    for (const queued_command& entry : command_queue)
        waiting += entry.origin.data() == device ? 1 : 0;
    if (waiting > 0)
        qInfo("%s: %d commands of a connection that has gone still wait their turn; their answers are dropped.",
              qUtf8Printable(endpoint_name()), waiting);
}

void ipc_v2::execute_next()
{
    // A run armed while a handler processes events returns here: the
    // command that runs is answered before the next one starts.
    if (executing || command_queue.isEmpty())
        return;
    const int runnable = next_runnable();
    if (runnable < 0) {
        retry_held_later();
        return;
    }
    executing = true;
    const queued_command entry = command_queue.takeAt(runnable);
    count_taken(entry.bytes, true);
    const QPointer<ipc_v2> alive(this);
    run_command(entry);
    if (!alive)
        return;
    // No event is processed here: what the handler queued (a save, a run)
    // starts from the event loop once the command is no longer running, so
    // that it never runs inside it and the questions asked meanwhile are
    // answered.
    executing = false;
    if (command_queue.isEmpty() || paused)
        return;
    if (next_runnable() >= 0)
        arm_run(queue_step_ms);
    else
        retry_held_later();
}

void ipc_v2::run_command(const queued_command& entry)
{
    const QPointer<ipc_v2> alive(this);
    const QByteArray name = endpoint_name().toUtf8();
    const QByteArray command = log_excerpt(entry.name, 128).toUtf8();

    const auto found = handlers.constFind(entry.name);
    if (found == handlers.constEnd()) {
        qDebug("%s: No handler registered for command '%s' (%d) .", name.constData(), command.constData(), entry.id);
        send_reply(entry.id, QVariant(), entry.name, entry.origin);
        return;
    }
    if (verbose)
        qDebug("%s: Executing handler for command '%s' (%d).", name.constData(), command.constData(), entry.id);
    // A copy: the handler may replace its own registration while it runs.
    const auto handler = found.value();
    QElapsedTimer elapsed;
    elapsed.start();
    const QVariant result = handler(entry.arguments);
    if (!alive)
        return;
    if (verbose)
        qDebug("%s: Handler call for command '%s' (%d) took %dms.", name.constData(), command.constData(), entry.id,
               int(elapsed.elapsed()));
    send_reply(entry.id, result, entry.name, entry.origin);
}

void ipc_v2::send_reply(qint32 id, const QVariant& result, const QString& command, const QPointer<QIODevice>& origin)
{
    if (!origin || !is_current_connection(origin)) {
        qInfo("%s: Dropping the reply for command '%s' (%d): its peer has gone.", qUtf8Printable(endpoint_name()),
              qUtf8Printable(log_excerpt(command, 128)), id);
        return;
    }
    const QByteArray frame =
        channel_format::frame(channel_format::reply_kind, id, channel_format::reply_payload(result));
    // The name is the partner's: a name of any length reaches the log cut short.
    qDebug("%s: Sending reply for command '%s' (%d).", qUtf8Printable(endpoint_name()),
           qUtf8Printable(log_excerpt(command, 128)), id);
    send_data(frame);
}

void ipc_v2::execute_next_reply()
{
    if (executing_reply || reply_queue.isEmpty()) {
        qDebug("%s Returning. executing_reply=%d, reply_queue.isEmpty()=%d", "void zev::ipc_v2::execute_next_reply()",
               int(executing_reply), int(reply_queue.isEmpty()));
        return;
    }
    executing_reply = true;
    const queued_reply entry = reply_queue.takeFirst();
    count_taken(entry.bytes, false);
    deliver_reply(entry.id, entry.value);
    executing_reply = false;
    if (!reply_queue.isEmpty())
        QTimer::singleShot(queue_step_ms, this, &ipc_v2::execute_next_reply);
}

void ipc_v2::deliver_reply(qint32 id, const QVariant& value)
{
    const auto found = pending.find(id);
    if (found == pending.end())
        return;
    const QPointer<ipc_v2_response> response = found.value();
    pending.erase(found);
    if (!response)
        return;
    qDebug("%s: Received reply for command '%s' (%d, took %lld ms)", qUtf8Printable(endpoint_name()),
           qUtf8Printable(response->command), id, QDateTime::currentMSecsSinceEpoch() - response->start_ms);
    response->value = value;
    if (!response->is_cancelled())
        response->finish();
}
}  // namespace zev
