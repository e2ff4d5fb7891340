// Schema checks of the remote service's JSON replies and the reply envelope
// ("ok", "message_id", "message_text", "retry_delay") that every endpoint shares.
// Pure functions of their arguments; they never throw.
#pragma once

#include <optional>

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

namespace stellon
{
// One expected key of a JSON object: either a plain type, or (nested) an
// object whose content must satisfy `fields`.
struct SchemaField
{
    SchemaField(QString name, QJsonValue::Type type, bool required, bool nullable);
    SchemaField(QString name, QList<SchemaField> fields, bool required, bool nullable);

    QJsonValue::Type expectedType() const { return nested ? QJsonValue::Object : type; }

    QString name;
    QJsonValue::Type type = QJsonValue::Null;
    QList<SchemaField> fields;
    bool nested = false;
    bool required = false;
    bool nullable = false;
};

using Schema = QList<SchemaField>;

struct ValidationResult
{
    bool valid = true;
    QString error;
    QString detail;
};

struct ParsedReply
{
    bool valid = true;
    QString error;
    QString detail;
    // The reply object without "message_id", "message_text" and "retry_delay".
    QJsonObject data;
    bool ok = true;
    std::optional<int> message_id;
    std::optional<QString> message_text;
    std::optional<int> retry_delay;  // milliseconds, as the service sent it
};

// Checks the fields in list order; the first failure ends the check. Keys no
// field names are ignored.
ValidationResult checkSchema(const QJsonObject& object, const Schema& schema);

// Parses a reply body into the envelope and, when "ok" is true, checks the
// rest against the endpoint's schema.
ParsedReply parseReply(const QByteArray& body, const Schema& endpoint_schema);

// A JSON number that is whole and fits an int, else 0 (null and other types too).
int wholeNumber(const QJsonValue& value);
}  // namespace stellon
