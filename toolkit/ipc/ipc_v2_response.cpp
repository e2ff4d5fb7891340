/*
 * Holds the state of one awaited reply and turns its arrival or a failure into signals. finish and
 * set_error post their signals to this object, so they run later and are discarded if it is
 * deleted first. wait blocks in a nested event loop, which finish or cancel quits through the
 * shared waiting_loop pointer.
 */
#include "toolkit/ipc/ipc_v2_response.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

namespace zev
{
namespace
{
// So that the error code and the response can travel through queued
// connections; done by the first response of the process.
void register_types_once()
{
    static const bool registered = [] {
        qRegisterMetaType<ipc_v2_response::ipc_v2_error>();
        qRegisterMetaType<ipc_v2_response::ipc_v2_error>("ipc_v2_error");
        qRegisterMetaType<ipc_v2_response*>();
        return true;
    }();
    Q_UNUSED(registered);
}
}  // namespace

ipc_v2_response::ipc_v2_response(QObject* parent) : QObject(parent)
{
    register_types_once();
}

void ipc_v2_response::finish()
{
    succeeded = true;
    if (waiting_loop)
        waiting_loop->quit();
    // Calls posted to one object run in posting order, so ready comes before finished.
    QMetaObject::invokeMethod(this, [this] { emit ready(this); }, Qt::QueuedConnection);
    QMetaObject::invokeMethod(this, [this] { emit finished(); }, Qt::QueuedConnection);
}

void ipc_v2_response::set_error(ipc_v2_error code)
{
    if (cancelled)
        return;
    succeeded = false;
    QMetaObject::invokeMethod(this, [this, code] { emit error(code); }, Qt::QueuedConnection);
    QMetaObject::invokeMethod(this, [this] { emit finished(); }, Qt::QueuedConnection);
}

void ipc_v2_response::cancel()
{
    cancelled = true;
    if (waiting_loop)
        waiting_loop->quit();
}

bool ipc_v2_response::wait(int timeout_ms)
{
    // The nested event loop may delete this response (with its endpoint).
    const QPointer<ipc_v2_response> alive(this);
    // With a timeout of 0 and no reply, no events are processed and Timeout is reported at once.
    if (!is_ok() && !cancelled && timeout_ms > 0) {
        QEventLoop loop;
        QTimer deadline;
        deadline.setSingleShot(true);
        connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
        connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
        QEventLoop* const outer = waiting_loop;
        waiting_loop = &loop;
        deadline.start(timeout_ms);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        if (!alive)
            return false;
        // The loop lives in this block, so the pointer must return to an enclosing wait's loop, or
        // to null; otherwise a later finish or cancel would quit a destroyed loop.
        waiting_loop = outer;
    }
    if (is_ok())
        return true;
    set_error(cancelled ? Aborted : Timeout);
    return false;
}
}  // namespace zev
