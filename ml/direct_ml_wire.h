// The line format of the local machine-learning service: one compact JSON
// object per line in both directions.
#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QUuid>

namespace direct_ml_wire
{
// The one message the program sends: {"img": the bytes in standard Base64}, then a line feed.
QByteArray image_line(const QByteArray& image);

// The service's task identifier of a "queued" or "result" message; the null
// identifier when "task" is missing or no UUID.
QUuid task_id(const QJsonObject& message);
}  // namespace direct_ml_wire
