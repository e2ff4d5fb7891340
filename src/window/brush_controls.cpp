// The record's values outside the photo's edit values ("shrink_mask",
// "background_type"), each bound by its panel under its record name; the
// edit values are bound from their rows (edit_value_binder.h).
#include "src/window/main_window.h"

void MainWindow::bind_brush_controls()
{
    mask.bind_brush_values(brushes);
    background.bind_brush_values(brushes);
}
