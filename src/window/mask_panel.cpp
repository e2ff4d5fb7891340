// The mask panel (to be built): an empty titled section until the panel's controls land.
#include "src/window/main_window.h"

#include <QVBoxLayout>

#include "toolkit/widgets/widget_fold.h"

void MainWindow::add_mask_cell(QVBoxLayout* column)
{
    fold_mask = add_section(column, tr("Mask"), QStringLiteral("fold_mask"), false);
    fold_mask->set_content_layout(new QVBoxLayout);
}

void MainWindow::snapshot_mask_controls(vel::pipeline_controls& controls) const {}

void MainWindow::place_optimizer_midrange() {}
