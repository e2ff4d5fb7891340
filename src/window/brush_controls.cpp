// The panels' controls that the brush state record keeps, each bound by its
// panel under its record name.
#include "src/window/main_window.h"

void MainWindow::bind_brush_controls()
{
    mask.bind_brush_values(brushes);
    manipulations.bind_brush_values(brushes);
    background.bind_brush_values(brushes);
    photo.bind_brush_values(brushes);
}
