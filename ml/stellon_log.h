// The logging category of the remote service client, "ml.stellon".
#pragma once

#include <QLoggingCategory>

namespace stellon
{
Q_DECLARE_LOGGING_CATEGORY(log_category)
}  // namespace stellon

#include <QByteArray>
#include <QString>

namespace stellon
{
// At most max_bytes of a reply body for a log line, with the full size when
// cut: replies can be large, and may echo what was sent.
QString logExcerpt(const QByteArray& body, int max_bytes = 512);
}  // namespace stellon
