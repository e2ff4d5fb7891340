// The earlier, one-way command channel over a local socket: named commands
// with an argument map, no ids and no replies; either side may call the
// other. Commands run one at a time from the event loop, in arrival order.
#pragma once

#include <functional>

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include "toolkit/ipc/frame_reader.h"

class QIODevice;

namespace zev
{
class ipc : public QObject
{
    Q_OBJECT

public:
    using handler = std::function<void(QVariantMap)>;

    explicit ipc(QObject* parent = nullptr);
    ~ipc() override;

    // Replaces an earlier handler of the same name, with a warning.
    void register_command(const QString& name, const handler& callback);
    void call(const QString& command, const QVariantMap& arguments);

    virtual bool is_connected() const = 0;
    virtual void do_call(const QString& command, const QByteArray& argument_bytes) = 0;

protected slots:
    void execute_next();

protected:
    // Queues every whole frame the socket has delivered; false when the
    // peer broke the framing and the connection must go.
    bool read_frames(QIODevice* device);
    void forget_buffered_bytes() { frames.clear(); }
    // Writes one frame with a single call and logs how it went.
    static void write_frame(QIODevice* device, const QString& command, const QByteArray& argument_bytes);

    void enqueue(const QString& command, const QByteArray& argument_bytes);
    void run(const QString& command, const QVariantMap& arguments);

private:
    struct queued_command
    {
        QString name;
        QVariantMap arguments;
    };

    bool executing = false;
    QMap<QString, handler> handlers;
    QList<queued_command> command_queue;
    frame_reader frames{frame_reader::layout::without_id};
};
}  // namespace zev
