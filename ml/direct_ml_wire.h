// The line format of the local machine-learning service: one compact JSON
// object per line in both directions.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QUuid>

#include "ml/ml_service_io_def.h"

namespace direct_ml_wire
{
// The one message the program sends: {"img": the bytes in standard Base64}, then a line feed.
QByteArray image_line(const QByteArray& image);

// The longest line the service may send for a network of this output: room
// for the largest mask of the output size (8-bit, PNG even without
// compression, then Base64) beside the other fields of a result. Without an
// output image (before the network's parameters, say), room for the
// parameters and the short messages only.
qint64 max_reply_length(const ml_service_output_def& output);

// The service's task identifier of a "queued" or "result" message; the null
// identifier when "task" is missing or no UUID.
QUuid task_id(const QJsonObject& message);
}  // namespace direct_ml_wire
