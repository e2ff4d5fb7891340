#include "ml/direct_ml_wire.h"

#include <algorithm>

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

qint64 max_reply_length(const ml_service_output_def& output)
{
    // Fields beside the mask, and the whole of a message without one.
    constexpr qint64 other_fields = 1024 * 1024;
    if (output.width <= 0 || output.height <= 0)
        return other_fields;
    const qint64 width = std::min(output.width, max_network_edge);
    const qint64 height = std::min(output.height, max_network_edge);
    // A filter byte per row; stored deflate blocks, chunk framing and the
    // headers stay well within the sixty-fourth added.
    const qint64 rows = height * (width + 1);
    const qint64 png = rows + rows / 64 + 64 * 1024;
    const qint64 base64 = (png + 2) / 3 * 4;
    return base64 + other_fields;
}

QUuid task_id(const QJsonObject& message)
{
    return QUuid(message.value("task").toString());
}
}  // namespace direct_ml_wire
