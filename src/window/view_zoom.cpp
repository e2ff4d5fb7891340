// The main view's zoom, which the navigation panel, the keys and the stored
// settings set; the views' background and the subject's box, which the
// navigation panel sets too.
#include "src/window/main_window.h"

#include <cmath>

#include "src/views/zev_graphics_view.h"
#include "src/views/zev_graphics_view_external.h"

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

void MainWindow::set_view_background(int grey)
{
    if (view_main != nullptr)
        view_main->setStyleSheet(QStringLiteral("background:rgb(%1,%1,%1);border-style:none;").arg(grey));
    screens.refit_external_view();
    update();
}

void MainWindow::recompute_bounding_box()
{
    pipeline.rect_border = QRect(
        QPoint(0, 0), QPoint(pipeline.image_input_rotated.width() - 1, pipeline.image_input_rotated.height() - 1));
    border_shrink(false, false);
    update_images(false);
}
