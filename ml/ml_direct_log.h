// The logging category of the local service client and its connections.
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(ml_direct_log)
