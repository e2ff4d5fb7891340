// The image manipulations panel (to be built): an empty titled section until the panel's controls land.
#include "src/window/main_window.h"

#include <QVBoxLayout>

#include "toolkit/widgets/widget_fold.h"

void MainWindow::add_modifications_cell(QVBoxLayout* column)
{
    fold_shadow = add_section(column, tr("Image Manipulations"), QStringLiteral("fold_shadow"), false);
    fold_shadow->set_content_layout(new QVBoxLayout);
}

void MainWindow::snapshot_modifications_controls(vel::pipeline_controls& controls) const {}
