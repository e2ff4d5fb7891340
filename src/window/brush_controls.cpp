// The record's value outside the photo's edit values ("background_type"),
// bound by its panel under its record name; the edit values are bound from
// their rows (edit_value_binder.h).
#include "src/window/main_window.h"

void MainWindow::bind_brush_controls()
{
    background.bind_brush_values(brushes);
}
