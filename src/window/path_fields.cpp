// The photo path field as the window reads it; the photo panel owns the field.
#include "src/window/main_window.h"

QString MainWindow::photo_field_text() const
{
    return photo.open_field_text();
}
