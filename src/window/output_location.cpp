// The window's answers to the save panel: its plain-background widgets and
// the background type it frames the output by.
#include "src/window/main_window.h"

#include "src/views/zev_graphics_view.h"

void MainWindow::add_plain_background_widgets(const std::vector<QWidget*>& widgets)
{
    background.add_plain_background_widgets(widgets);
}

vel::background_kind MainWindow::background_type() const
{
    return background_mode().value_or(vel::background_kind::transparent);
}
