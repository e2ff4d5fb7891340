/*
 * Keeps the fields in order and changes them in two ways: from_json merges by position, while the
 * setters go by code and append when index_of finds nothing. Reads go through QVector::at, which
 * leaves shared data alone; the non-const subscript detaches, so it is used where a field is about
 * to be written or handed out for writing.
 */
#include "toolkit/metadata/metadata_spec_list.h"

#include <QtDebug>

namespace zev
{
QJsonArray metadata_spec_list::to_json(bool with_values) const
{
    QJsonArray array;
    for (const metadata_spec& spec : *this)
        array.append(spec.to_json(with_values));
    return array;
}

void metadata_spec_list::from_json(const QJsonArray& array)
{
    // Counts the accepted entries, while k counts all of them: in [object, 5, object] the last
    // entry has k 2 but is merged at position 1, so skipped entries leave no gap.
    int position = 0;
    for (int k = 0; k < array.size(); ++k)
    {
        const QJsonValue element = array[k];
        if (!element.isObject())
        {
            qDebug("Warning metadata JSON Array entry %d isn't an object but has type id %d", k,
                   static_cast<int>(element.type()));
            continue;
        }
        metadata_spec spec = metadata_spec::from_json(element.toObject());
        if (position < size())
        {
            const metadata_spec& current = QVector::at(position);
            // A value that is null, missing or does not fit the entry's type was read as unset, so
            // it too keeps the current field.
            const bool keep = std::holds_alternative<std::monostate>(spec.value) && current.same_definition(spec);
            if (!keep)
                (*this)[position] = std::move(spec);
        }
        else
            append(std::move(spec));
        ++position;
    }
    // Drops the fields that no entry reached. An array that is empty or holds no object at all
    // therefore empties the list.
    if (position < size())
        erase(begin() + position, end());
}

// Variant maps become JSON objects and are merged; plain numbers or texts in the list become
// entries that from_json skips.
void metadata_spec_list::from_variant_list(const QVariantList& list)
{
    from_json(QJsonArray::fromVariantList(list));
}

int metadata_spec_list::index_of(const QString& code) const
{
    for (int i = 0; i < size(); ++i)
    {
        if (QVector::at(i).code == code)
            return i;
    }
    return -1;
}

bool metadata_spec_list::contains(const QString& code) const
{
    return index_of(code) >= 0;
}

const metadata_spec& metadata_spec_list::at(const QString& code) const
{
    const int index = index_of(code);
    if (index < 0)
        throw unknown_metadata(code);
    return QVector::at(index);
}

// The reference points into the list's own storage, so appending, erasing or copying over the list
// can leave it dangling.
metadata_spec& metadata_spec_list::at(const QString& code)
{
    const int index = index_of(code);
    if (index < 0)
        throw unknown_metadata(code);
    return (*this)[index];
}

void metadata_spec_list::set_spec(const metadata_spec& spec)
{
    const int index = index_of(spec.code);
    if (index < 0)
        append(spec);
    else
        (*this)[index] = spec;
}

// The parameter is a copy, so setting the flag does not touch the caller's field.
void metadata_spec_list::set_read_only_spec(metadata_spec spec)
{
    spec.read_only = true;
    set_spec(spec);
}

// Finds or appends the field, then overwrites type and value together so that they agree. Name,
// flags and predefined values of an existing field stay. An unset value turns the field's type
// into invalid. The returned reference is meant for use at once, before the list changes again.
metadata_spec& metadata_spec_list::value_field(const QString& code, const metadata_value& value)
{
    int index = index_of(code);
    if (index < 0)
    {
        append(metadata_spec(QString(), code, metadata_type::invalid));
        index = size() - 1;
    }
    metadata_spec& spec = (*this)[index];
    spec.type = metadata_type_of(value);
    spec.value = value;
    return spec;
}

void metadata_spec_list::set_value(const QString& code, const metadata_value& value)
{
    value_field(code, value);
}

void metadata_spec_list::set_read_only_value(const QString& code, const metadata_value& value)
{
    value_field(code, value).read_only = true;
}

void metadata_spec_list::reset_values(bool force)
{
    for (int i = 0; i < size(); ++i)
        reset_value(i, force);
}

void metadata_spec_list::reset_value(int index, bool force)
{
    if (index < 0 || index >= size())
    {
        qWarning("%s: index %d outside a list of %d fields", Q_FUNC_INFO, index, int(size()));
        return;
    }
    // Tested through the const at, so a field that is not reset causes no detach of a shared list.
    if (!force && !QVector::at(index).auto_reset)
        return;
    metadata_spec& spec = (*this)[index];
    // A field whose type is invalid becomes unset.
    spec.value = default_metadata_value(spec.type);
}
}  // namespace zev
