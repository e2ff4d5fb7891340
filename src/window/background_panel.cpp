// The background panel (to be built): an empty titled section until the panel's controls land.
#include "src/window/main_window.h"

#include <QVBoxLayout>

#include "toolkit/widgets/widget_fold.h"

void MainWindow::add_background_cell(QVBoxLayout* column)
{
    fold_background = add_section(column, tr("Background and Shadow"), QStringLiteral("fold_background"), false);
    fold_background->set_content_layout(new QVBoxLayout);
}

void MainWindow::snapshot_background_controls(vel::pipeline_controls& controls) const {}

void MainWindow::show_plain_background_controls()
{
    for (QWidget* widget : widgets_plain_background)
        widget->show();
    for (QWidget* widget : widgets_image_background)
        widget->hide();
}
