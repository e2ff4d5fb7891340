// The photo panel (to be built): an empty titled section until the panel's controls land.
#include "src/window/main_window.h"

#include <QVBoxLayout>

#include "toolkit/widgets/widget_fold.h"

void MainWindow::add_photo_cell(QVBoxLayout* column)
{
    fold_photo = add_section(column, tr("Photo"), QStringLiteral("fold_photo"), false);
    fold_photo->set_content_layout(new QVBoxLayout);
}

void MainWindow::snapshot_photo_controls(vel::pipeline_controls& controls) const {}

void MainWindow::set_photo_scale(float scale)
{
    scale_scene_items(scale);
}

void MainWindow::set_photo_shift(int x, int y) {}

void MainWindow::show_photo_shift(int x, int y) {}
