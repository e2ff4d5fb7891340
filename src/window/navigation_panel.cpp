// The navigation panel (to be built): an empty titled section until the panel's controls land.
#include "src/window/main_window.h"

#include <QVBoxLayout>

#include "toolkit/widgets/widget_fold.h"

void MainWindow::add_navigation_cell(QVBoxLayout* column)
{
    fold_navigator = add_section(column, tr("Navigator"), QStringLiteral("fold_navigator"), true);
    fold_navigator->set_content_layout(new QVBoxLayout);
}

void MainWindow::update_zoom_display() {}
