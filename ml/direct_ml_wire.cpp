#include "ml/direct_ml_wire.h"

#include <QJsonValue>
#include <QString>

namespace direct_ml_wire
{
QByteArray image_line(const QByteArray& image)
{
    // Base64 needs no JSON escaping, so the line is put together directly
    // rather than through a JSON document, which would copy the image twice more.
    const QByteArray encoded = image.toBase64();
    QByteArray line;
    line.reserve(encoded.size() + 11);
    line.append("{\"img\":\"").append(encoded).append("\"}\n");
    return line;
}

QUuid task_id(const QJsonObject& message)
{
    return QUuid(message.value("task").toString());
}
}  // namespace direct_ml_wire
