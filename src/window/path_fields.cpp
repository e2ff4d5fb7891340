// The photo, background and lookup-table path fields as the window's keepers
// read and set them.
#include "src/window/main_window.h"

#include <QLineEdit>

namespace
{
QString text_of(const QLineEdit* field, const QString& fallback)
{
    return field != nullptr ? field->text() : fallback;
}

void set_text_of(QLineEdit* field, QString& fallback, const QString& text)
{
    fallback = text;
    if (field != nullptr)
        field->setText(text);
}
}  // namespace

QString MainWindow::photo_field_text() const
{
    return text_of(photo.le_open_file_input, photo_field_fallback);
}

void MainWindow::set_photo_field_text(const QString& text)
{
    set_text_of(photo.le_open_file_input, photo_field_fallback, text);
}

QString MainWindow::background_field_text() const
{
    return text_of(le_background_file, background_field_fallback);
}

void MainWindow::set_background_field_text(const QString& text)
{
    set_text_of(le_background_file, background_field_fallback, text);
}

QString MainWindow::lut_path_text() const
{
    return text_of(photo.le_lut_file, lut_field_fallback);
}

void MainWindow::set_lut_path_text(const QString& text)
{
    set_text_of(photo.le_lut_file, lut_field_fallback, text);
}
