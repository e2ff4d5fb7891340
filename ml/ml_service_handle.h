// The handle of one order placed with a machine-learning service client. The
// client emits params_ready once the definition is set and finished once the
// result is stored or an error was marked; the caller deletes the handle
// (deleteLater) after finished.
#pragma once

#include <QJsonObject>
#include <QMetaType>
#include <QObject>
#include <QString>

#include "ml/ml_service_io_def.h"

class MLServiceInterface;

class MLServiceHandle : public QObject
{
    Q_OBJECT
public:
    explicit MLServiceHandle(QObject* parent = nullptr);

private:
    friend class MLServiceInterface;
    QObject* private_data = nullptr;  // the client's per-order object, a Qt child of the handle

public:
    MLServiceIODef definition;
    QJsonObject result;
    bool ok = true;
    QString error_message;
    // The order's time passed without a result: no answer, not an error of the service's.
    bool unanswered = false;

signals:
    void params_ready(MLServiceHandle* handle);
    void finished(MLServiceHandle* handle);

public slots:
    void mark_error(QString message);
    void mark_error();
    void finish_with_error(QString message);
    void finish_with_error();
};

Q_DECLARE_METATYPE(MLServiceHandle*)
