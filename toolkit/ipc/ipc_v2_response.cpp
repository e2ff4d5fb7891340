#include "toolkit/ipc/ipc_v2_response.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QPointer>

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

bool ipc_v2_response::wait(int timeout_ms)
{
    const QDeadlineTimer deadline(qMax(0, timeout_ms));
    // The nested event loop may delete this response (with its endpoint).
    const QPointer<ipc_v2_response> alive(this);
    for (;;) {
        if (deadline.hasExpired()) {
            if (is_ok())
                return true;
            set_error(Timeout);
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
        if (!alive)
            return false;
        if (is_ok())
            return true;
        if (cancelled) {
            set_error(Aborted);
            return false;
        }
    }
}
}  // namespace zev
