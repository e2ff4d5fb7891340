/*
 * Serves a path from the line edit passed in, else a stored copy.
 */
#include "src/window/path_field.h"

#include <QLineEdit>

QString vel::path_field::text(const QLineEdit* field) const
{
    // Typing in the field leaves kept unchanged.
    return field != nullptr ? field->text() : kept;
}

void vel::path_field::set_text(QLineEdit* field, const QString& text)
{
    kept = text;
    if (field != nullptr)
        field->setText(text);
}
