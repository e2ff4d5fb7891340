// One metadata field that the partner application Tarnwick keeps for its
// images: names, flags, the value type, the current value and the values it
// offers. Read from and written to Tarnwick's JSON objects.
#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "toolkit/metadata/metadata_value.h"

namespace zev
{
class metadata_spec
{
public:
    metadata_spec() = default;
    metadata_spec(QString display_name, QString code, metadata_type type);

    // Whether set_value would convert the variant to this field's type.
    bool can_convert(const QVariant& variant) const;

    // Converts the variant to the field's type with QVariant's own conversions
    // and stores it; an empty variant or a field of no valid type changes
    // nothing. Flags and predefined values do not restrict the change.
    void set_value(const QVariant& variant);

    // The field's JSON object; without values "value" is null.
    QJsonObject to_json(bool with_value) const;

    // Reads a field object; keys that are missing or of the wrong kind keep
    // their initial values. Never throws.
    static metadata_spec from_json(const QJsonObject& object);

    // Equal names, code, flags required and read_only, and type.
    bool same_definition(const metadata_spec& other) const;
    // same_definition and equal values.
    bool operator==(const metadata_spec& other) const;
    bool operator!=(const metadata_spec& other) const { return !(*this == other); }

    QString display_name;
    QString code;
    bool required = false;
    bool read_only = false;
    bool auto_reset = true;
    metadata_type type = metadata_type::invalid;
    metadata_value value;
    bool use_predefined_values = false;
    QStringList predefined_values;
};
}  // namespace zev
