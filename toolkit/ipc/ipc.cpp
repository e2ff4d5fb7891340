/*
 * Carries named commands both ways over a device that the subclass supplies. Outgoing, call()
 * serialises the arguments and leaves the sending to the subclass's do_call(). Incoming,
 * read_frames() cuts the bytes into frames, enqueue() decodes each into the queue, and
 * execute_next() later takes one entry from the event loop and lets run() find its handler.
 * Reading and running are thus separate steps, and the executing flag keeps one command from
 * starting inside another.
 */
#include "toolkit/ipc/ipc.h"

#include <QDebug>
#include <QIODevice>
#include <QPointer>
#include <QTimer>

#include "toolkit/core/log_excerpt.h"
#include "toolkit/ipc/channel_format.h"
#include "toolkit/ipc/plain_value_reader.h"

namespace zev
{
namespace
{
constexpr int ipc_queue_step_ms = 5;
}  // namespace

ipc::ipc(QObject* parent) : QObject(parent) {}

ipc::~ipc() = default;

void ipc::register_command(const QString& name, const handler& callback)
{
    if (handlers.contains(name))
        qWarning() << "Overwriting callback" << name;
    // A null callback is stored all the same; run() then finds the name and reports the null
    // instead of an unknown command.
    if (!callback)
        qWarning() << "Callback for command" << name << "is null!";
    handlers.insert(name, callback);
}

void ipc::call(const QString& command, const QVariantMap& arguments)
{
    const QByteArray argument_bytes = channel_format::legacy_argument_bytes(arguments);
    qDebug() << "Trying to call" << command << "with args" << arguments;
    do_call(command, argument_bytes);
}

void ipc::write_frame(QIODevice* device, const QString& command, const QByteArray& argument_bytes)
{
    const QByteArray frame = channel_format::legacy_frame(command, argument_bytes);
    const qint64 written = device->write(frame);
    // A failed write returns -1 and so ends in the error branch as well; the remainder of a short
    // write is not sent again.
    if (written == frame.size())
        qDebug() << "Wrote" << written << "bytes to named pipe";
    else
        qCritical() << "Could not write all data. Wrote" << written << "but needed to write" << frame.size() << "!";
}

bool ipc::read_frames(QIODevice* device)
{
    frames.take_from(device);
    for (;;) {
        frame_reader::frame frame;
        switch (frames.next(frame)) {
        case frame_reader::result::need_more:
            return true;
        case frame_reader::result::frame_ready:
            enqueue(frame.text, frame.payload);
            // Leaves only the switch: the loop goes on, since one read may have delivered several
            // frames.
            break;
        case frame_reader::result::too_large:
            qWarning("IPC: The peer sent a frame of more than %lld bytes; dropping the connection.",
                     channel_format::max_frame_bytes);
            frames.clear();
            return false;
        case frame_reader::result::malformed:
            qWarning("IPC: The peer sent a frame that cannot be read; dropping the connection.");
            frames.clear();
            return false;
        }
    }
}

void ipc::enqueue(const QString& command, const QByteArray& argument_bytes)
{
    plain_value_reader reader(argument_bytes);
    QVariant arguments;
    // Arguments that do not decode become an invalid variant, which toMap() turns into an empty
    // map, so the command is still queued and runs without arguments.
    if (!reader.read_variant(arguments))
        arguments = QVariant();
    if (!arguments.isValid())
        qCritical("Deserialized variant is not valid!");
    command_queue.append({command, arguments.toMap()});
    // Each frame arms its own timer; those that fire while a command runs or after the queue is
    // empty return at once.
    QTimer::singleShot(0, this, &ipc::execute_next);
}

void ipc::execute_next()
{
    // A handler that processes events can let a timer fire in the middle of its run. Returning
    // here loses nothing, because the outer call arms another run when entries remain.
    if (executing || command_queue.isEmpty())
        return;
    executing = true;
    const queued_command entry = command_queue.takeFirst();
    // The handler may delete this object, so no member may be touched after run() until the guard
    // has been checked.
    const QPointer<ipc> alive(this);
    run(entry.name, entry.arguments);
    if (!alive)
        return;
    executing = false;
    if (!command_queue.isEmpty())
        QTimer::singleShot(ipc_queue_step_ms, this, &ipc::execute_next);
}

void ipc::run(const QString& command, const QVariantMap& arguments)
{
    // The peer's text reaches the log only as an excerpt.
    qDebug("Trying to run %s with %d arguments", qUtf8Printable(log_excerpt(command, 128)), int(arguments.size()));
    const auto found = handlers.constFind(command);
    if (found == handlers.constEnd()) {
        qWarning("No callback found for command %s", qUtf8Printable(log_excerpt(command, 128)));
        return;
    }
    if (!found.value()) {
        qCritical() << "Callback for command" << command << "is null!";
        return;
    }
    // A copy: the handler may replace its own registration while it runs.
    const handler callback = found.value();
    callback(arguments);
}
}  // namespace zev
