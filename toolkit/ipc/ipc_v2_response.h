// The sender's handle on one command sent over the channel: it learns the
// command's reply, or that the reply did not come in time. Created by the
// sending endpoint as its child; its signals are always emitted from the
// event loop, after the call that caused them has returned.
#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>
#include <QVariant>

class QEventLoop;

namespace zev
{
class ipc_v2_response : public QObject
{
    Q_OBJECT

public:
    enum ipc_v2_error { Aborted = 0, Timeout = 1 };
    Q_ENUM(ipc_v2_error)

    explicit ipc_v2_response(QObject* parent = nullptr);

    // The reply arrived and was accepted, and the sender has not given up.
    bool is_ok() const { return succeeded && !cancelled; }
    // Invalid while no reply has arrived and when the reply carried no value.
    QVariant result() const { return value; }

    // The sender gives up: a later reply is stored but never signalled.
    void cancel();
    bool is_cancelled() const { return cancelled; }
    // Marks the reply as arrived and signals ready and finished.
    void finish();
    // Signals error and finished, unless cancelled.
    void set_error(ipc_v2_error code);

    // Processes events (never user input) until the reply has arrived, the
    // response is cancelled or the time is up; true when the reply arrived.
    bool wait(int timeout_ms);

    qint32 id = 0;
    qint64 start_ms = 0;
    QString command;
    QVariant value;

signals:
    void ready(zev::ipc_v2_response* request);
    void error(zev::ipc_v2_response::ipc_v2_error error);
    void finished();

private:
    bool succeeded = false;
    bool cancelled = false;
    QEventLoop* waiting_loop = nullptr;  // the loop of a running wait, ended by a reply or a cancel
};
}  // namespace zev

Q_DECLARE_METATYPE(zev::ipc_v2_response*)
