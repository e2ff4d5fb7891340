/*
 * Defines the log category that filter rules address as ml.direct.
 */
#include "ml/ml_direct_log.h"

Q_LOGGING_CATEGORY(ml_direct_log, "ml.direct")
