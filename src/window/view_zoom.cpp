// The main view's zoom, which the navigation panel, the keys and the stored
// settings set.
#include "src/window/main_window.h"

#include <cmath>

#include "src/views/zev_graphics_view.h"

void MainWindow::set_zoom(float percent)
{
    if (std::isnan(percent) || percent <= 0.01f || percent > 10000)
        percent = 100;
    if (view_main == nullptr)
        return;
    const QTransform t = view_main->transform();
    const double scale = percent / 100.0;
    view_main->setTransform(QTransform(scale, t.m12(), t.m13(), t.m21(), scale, t.m23(), t.m31(), t.m32(), t.m33()));
    if (zoom_changed)
        zoom_changed();
}
