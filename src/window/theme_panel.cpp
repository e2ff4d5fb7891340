// The theme panel (to be built): an empty titled section until the panel's controls land.
#include "src/window/main_window.h"

#include <QVBoxLayout>

#include "toolkit/widgets/widget_fold.h"

void MainWindow::add_theme_cell(QVBoxLayout* column)
{
    fold_theme = add_section(column, tr("Theme"), QStringLiteral("fold_theme"), false);
    fold_theme->set_content_layout(new QVBoxLayout);
}

void MainWindow::restore_themes() {}
