// The logging category of the remote service client, "ml.stellon".
#pragma once

#include <QLoggingCategory>

namespace stellon
{
Q_DECLARE_LOGGING_CATEGORY(log_category)
}  // namespace stellon
