// The machine-learning connection string: a URL whose scheme joins the method
// ("direct" or "stellon") and an optional protocol with "+", whose host is
// required and whose path names the service process:
//   direct://127.0.0.1/CarBackgroundRemoval
//   stellon+https://orders.example.com:8443/FashionBackgroundRemoval
#pragma once

#include <optional>

#include <QString>

#include "ml/enums.h"

struct ml_connection
{
    QString method;           // "direct" or "stellon"
    QString service_address;  // [protocol "://"] host [":" port]
    enums::MLProcess process = enums::MLProcess::CarBackgroundRemoval;
    QString base_url;  // of the remote order API; empty for "direct"
};

// The parts of the text, or no value after a critical log line (default
// category) that says what is wrong with it.
std::optional<ml_connection> parse_ml_connection_string(const QString& text);
