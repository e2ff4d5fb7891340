/*
 * Gives Qt the named type information it needs to store these arguments in an event when a signal
 * or call is queued to another thread.
 */
#include "ml/ml_metatypes.h"

#include <mutex>

#include <QAbstractSocket>
#include <QMetaType>

#include "ml/enums.h"
#include "ml/ml_service_handle.h"
#include "ml/ml_service_interface.h"
#include "ml/ml_service_io_def.h"
#include "ml/network_worker.h"
#include "ml/task_info.h"

void register_ml_service_metatypes()
{
    // The flag lets the first call do the work and later calls return at once.
    static std::once_flag once;
    std::call_once(once, [] {
        // The text has to match the type as signal signatures spell it, because queued connections
        // look types up by name.
        qRegisterMetaType<task_step>("task_step");
        qRegisterMetaType<generative_canvas_details>("generative_canvas_details");
        qRegisterMetaType<task_info>("task_info");
        // A queued pointer carries the address alone, so the record must outlive the delivery of
        // the call.
        qRegisterMetaType<task_info*>("task_info*");
        qRegisterMetaType<enums::StableOrderCode>("enums::StableOrderCode");
        qRegisterMetaType<enums::MLProcess>("enums::MLProcess");
        qRegisterMetaType<ml_service_input_def>("ml_service_input_def");
        qRegisterMetaType<ml_service_output_def>("ml_service_output_def");
        qRegisterMetaType<MLServiceIODef>("MLServiceIODef");
        qRegisterMetaType<MLServiceHandle*>("MLServiceHandle*");
        qRegisterMetaType<MLServiceInterface::ServiceStatus>("MLServiceInterface::ServiceStatus");
        qRegisterMetaType<QAbstractSocket::SocketState>("QAbstractSocket::SocketState");
        qRegisterMetaType<NetworkWorker*>("NetworkWorker*");
    });
}
