// The ordered list of Tarnwick's metadata fields, as the settings dialog and
// the machine-learning tasks carry it. An implicitly shared vector: copies are
// cheap and every change detaches. Lookups by code take the first field with
// exactly that code.
#pragma once

#include <QJsonArray>
#include <QMetaType>
#include <QVariantList>
#include <QVector>

#include "toolkit/metadata/metadata_spec.h"
#include "toolkit/metadata/unknown_metadata.h"

namespace zev
{
class metadata_spec_list : public QVector<metadata_spec>
{
    Q_GADGET

public:
    using QVector<metadata_spec>::QVector;
    using QVector<metadata_spec>::at;

    QJsonArray to_json(bool with_values) const;

    // Merges the array into the list position by position: an entry without a
    // value whose definition matches the field at its position keeps that
    // field (and its value); other entries replace it or are appended; fields
    // past the last entry are removed. Entries that are no objects are skipped.
    void from_json(const QJsonArray& array);
    void from_variant_list(const QVariantList& list);

    bool contains(const QString& code) const;
    // Throw zev::unknown_metadata when no field has the code.
    const metadata_spec& at(const QString& code) const;
    metadata_spec& at(const QString& code);

    // Replaces the field with the same code, or appends the field.
    void set_spec(const metadata_spec& spec);
    void set_read_only_spec(metadata_spec spec);

    // The field with the code takes the value and the value's type; a field is
    // appended when none has the code.
    void set_value(const QString& code, const metadata_value& value);
    void set_read_only_value(const QString& code, const metadata_value& value);

    // Every field with auto_reset (every field when forced) gets its type's
    // default value.
    void reset_values(bool force);
    // The same for one field; an index outside the list changes nothing.
    void reset_value(int index, bool force);

private:
    int index_of(const QString& code) const;
    metadata_spec& value_field(const QString& code, const metadata_value& value);
};
}  // namespace zev

Q_DECLARE_METATYPE(zev::metadata_spec_list)
