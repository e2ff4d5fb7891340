/*
 * Fetches the stored field descriptions as text, parses them as JSON and merges them into a new,
 * empty list.
 */
#include "toolkit/metadata/partner_metadata.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QSettings>

namespace zev
{
metadata_spec_list metadata_specs_from_text(const QString& text)
{
    metadata_spec_list list;
    // Empty text is what a missing setting gives; it is also a parse error, so returning here
    // avoids a warning when nothing is stored.
    if (text.isEmpty())
        return list;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        qWarning("Tarnwick metadata descriptions are no valid JSON (%s at offset %d); none are offered.",
                 error.errorString().toUtf8().constData(), error.offset);
    else if (!document.isArray())
        qWarning("Tarnwick metadata descriptions are no JSON array; none are offered.");
    // After either warning array() is empty, so the list stays empty without a separate return.
    list.from_json(document.array());
    return list;
}

metadata_spec_list read_partner_metadata_specs()
{
    const QSettings settings(QCoreApplication::organizationName(), QStringLiteral("Tarnwick"));
    return metadata_specs_from_text(settings.value(QStringLiteral("metadata")).toString());
}
}  // namespace zev
