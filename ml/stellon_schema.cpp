/*
 * Turns the raw bytes of a service reply into a ParsedReply and checks JSON objects against lists
 * of expected fields. A body passes through three gates in order: it must be a JSON object, its
 * envelope must fit, and, for replies whose "ok" is true, the remaining keys must fit the
 * endpoint's schema. The first gate that fails supplies the error and detail. Failures come back
 * as values, so callers test `valid` first and `ok` second.
 */
#include "ml/stellon_schema.h"

#include <cmath>
#include <limits>

#include <QJsonDocument>
#include <QJsonParseError>

namespace stellon
{
SchemaField::SchemaField(QString name, QJsonValue::Type type, bool required, bool nullable)
    : name(std::move(name)), type(type), required(required), nullable(nullable)
{
}

SchemaField::SchemaField(QString name, QList<SchemaField> fields, bool required, bool nullable)
    : name(std::move(name)), type(QJsonValue::Object), fields(std::move(fields)), nested(true), required(required),
      nullable(nullable)
{
}

ValidationResult checkSchema(const QJsonObject& object, const Schema& schema)
{
    for (const SchemaField& field : schema) {
        const auto found = object.constFind(field.name);
        if (found == object.constEnd()) {
            if (field.required)
                return {false, QStringLiteral("Missing required field"), field.name};
            continue;
        }
        const QJsonValue value = *found;
        // A nested field with an empty list accepts every object, since the recursive check then
        // has nothing to test.
        if (value.type() == field.expectedType()) {
            if (!field.nested)
                continue;
            const ValidationResult inner = checkSchema(value.toObject(), field.fields);
            if (!inner.valid)
                return {false, QStringLiteral("Subobject is invalid"),
                        QStringLiteral("Subobject in '%1' is invalid: %2 (%3).").arg(field.name, inner.error, inner.detail)};
            continue;
        }
        // Null passes only when the field is optional as well as nullable. A required field
        // refuses null even if marked nullable, so "ok": null fails the envelope check.
        if (!field.required && field.nullable && value.isNull())
            continue;
        // The types appear as QJsonValue::Type numbers: a number where a string was expected reads
        // "type 3 but it has 2".
        return {false, QStringLiteral("Field has wrong type"),
                QStringLiteral("Expected %1 to have type %2 but it has %3")
                    .arg(field.name)
                    .arg(int(field.expectedType()))
                    .arg(int(value.type()))};
    }
    return {};
}

int wholeNumber(const QJsonValue& value)
{
    if (!value.isDouble())
        return 0;
    // 1500.0 gives 1500, while 2.5 and 3000000000 both give 0, so a result of 0 does not tell a
    // real zero from a refused value.
    const double number = value.toDouble();
    // Checked before converting: casting an out-of-range double to int is undefined.
    if (!std::isfinite(number) || number != std::floor(number) || number < std::numeric_limits<int>::min() ||
        number > std::numeric_limits<int>::max())
        return 0;
    return int(number);
}

namespace
{
const Schema& envelopeSchema()
{
    static const Schema schema = {
        {QStringLiteral("ok"), QJsonValue::Bool, true, true},
        {QStringLiteral("message_id"), QJsonValue::Double, false, true},
        {QStringLiteral("message_text"), QJsonValue::String, false, true},
        {QStringLiteral("retry_delay"), QJsonValue::Double, false, true},
    };
    return schema;
}

ParsedReply invalid(QString error, QString detail)
{
    ParsedReply parsed;
    parsed.valid = false;
    parsed.error = std::move(error);
    parsed.detail = std::move(detail);
    return parsed;
}
}  // namespace

ParsedReply parseReply(const QByteArray& body, const Schema& endpoint_schema)
{
    if (body.isEmpty())
        return invalid(QStringLiteral("Empty reply"), QString());
    QJsonParseError parse_error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parse_error);
    if (parse_error.error != QJsonParseError::NoError)
        return invalid(QStringLiteral("Failed to parse response"), parse_error.errorString());
    if (!document.isObject())
        return invalid(QStringLiteral("Response is not an object"), QString());
    const QJsonObject object = document.object();
    const ValidationResult envelope = checkSchema(object, envelopeSchema());
    if (!envelope.valid)
        return invalid(envelope.error, envelope.detail);

    ParsedReply parsed;
    parsed.ok = object.value(QLatin1String("ok")).toBool();
    // `data` is a separate copy: the takes below strip the envelope keys from it while `object`
    // stays whole for the `contains` tests. A key present as null still sets its optional, to 0 or
    // an empty string; only an absent key leaves it unset.
    parsed.data = object;
    const QLatin1String message_id("message_id"), message_text("message_text"), retry_delay("retry_delay");
    if (object.contains(message_id))
        parsed.message_id = wholeNumber(parsed.data.take(message_id));
    if (object.contains(message_text))
        parsed.message_text = parsed.data.take(message_text).toString();
    if (object.contains(retry_delay))
        parsed.retry_delay = wholeNumber(parsed.data.take(retry_delay));

    // A refusal with "ok" false stays valid without the endpoint's fields.
    if (parsed.ok) {
        const ValidationResult content = checkSchema(parsed.data, endpoint_schema);
        if (!content.valid) {
            parsed.valid = false;
            parsed.error = content.error;
            parsed.detail = content.detail;
        }
    }
    return parsed;
}
}  // namespace stellon
