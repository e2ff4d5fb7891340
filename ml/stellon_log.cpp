/*
 * Defines the logging category that the remote client's messages go to.
 */
#include "ml/stellon_log.h"

namespace stellon
{
Q_LOGGING_CATEGORY(log_category, "ml.stellon")
}  // namespace stellon
