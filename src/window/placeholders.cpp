// Stand-ins for what the window calls in parts of the program still being
// built. Each section goes when its own files define these members; until
// then the window starts, shows and closes without them.
#include "src/window/main_window.h"

#include <algorithm>
#include <cstdint>
#include <new>

#include <QDebug>

#include "toolkit/widgets/button_dark.h"

// ---- views: fitting, the external view, screen profiles ----

void MainWindow::fit_views(bool refit_main) {}

void MainWindow::apply_external_view_color_management() {}

// ---- mask panel: the histogram ----


// ---- application log, settings dialog ----


// ---- views: the view modes ----

void MainWindow::show_photo_view()
{
    view_mode = 0;
    update_images();
}

void MainWindow::show_mask_view()
{
    view_mode = 1;
    update_images();
}

void MainWindow::show_background_view()
{
    view_mode = 2;
    update_images();
}

void MainWindow::show_composite_view()
{
    view_mode = 3;
    update_images();
}

void MainWindow::show_output_view()
{
    view_mode = 4;
    update_images();
}

