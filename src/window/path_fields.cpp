// The photo, background and lookup-table path fields as the window's keepers
// read and set them; the panels own the fields.
#include "src/window/main_window.h"

QString MainWindow::photo_field_text() const
{
    return photo.open_field_text();
}

void MainWindow::set_photo_field_text(const QString& text)
{
    photo.set_open_field_text(text);
}

QString MainWindow::background_field_text() const
{
    return background.field_text();
}

void MainWindow::set_background_field_text(const QString& text)
{
    background.set_field_text(text);
}

QString MainWindow::lut_path_text() const
{
    return photo.lut_field_text();
}

void MainWindow::set_lut_path_text(const QString& text)
{
    photo.set_lut_field_text(text);
}
