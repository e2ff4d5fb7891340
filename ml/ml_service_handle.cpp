/*
 * Records the failure of an order in its handle and, when asked, emits finished afterwards, so
 * receivers already find ok false and the message.
 */
#include "ml/ml_service_handle.h"

MLServiceHandle::MLServiceHandle(QObject* parent) : QObject(parent) {}

void MLServiceHandle::mark_error(QString message)
{
    ok = false;
    error_message = std::move(message);
}

void MLServiceHandle::mark_error()
{
    mark_error(QString());
}

void MLServiceHandle::finish_with_error(QString message)
{
    mark_error(std::move(message));
    emit finished(this);
}

void MLServiceHandle::finish_with_error()
{
    finish_with_error(QString());
}
