#include "ml/stellon_log.h"

namespace stellon
{
Q_LOGGING_CATEGORY(log_category, "ml.stellon")
}  // namespace stellon

namespace stellon
{
QString logExcerpt(const QByteArray& body, int max_bytes)
{
    if (body.size() <= max_bytes)
        return QString::fromUtf8(body);
    return QStringLiteral("%1... (%2 bytes)").arg(QString::fromUtf8(body.left(max_bytes))).arg(body.size());
}
}  // namespace stellon
