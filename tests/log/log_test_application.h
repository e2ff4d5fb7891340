/*
 * Gives the log tests access to the application object main creates.
 */
#pragma once

#include <QWidget>

#include "toolkit/log/application.h"

namespace log_test
{
using test_application = zev::application<QWidget>;
// Null until main has built the application, which main owns.
extern test_application* application;
}  // namespace log_test
