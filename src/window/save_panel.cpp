// The save panel (to be built): an empty titled section until the panel's controls land.
#include "src/window/main_window.h"

#include <QVBoxLayout>

#include "toolkit/widgets/widget_fold.h"

void MainWindow::add_save_cell(QVBoxLayout* column)
{
    fold_save = add_section(column, tr("Save"), QStringLiteral("fold_save"), false);
    fold_save->set_content_layout(new QVBoxLayout);
}

void MainWindow::set_export_location(const QString& folder)
{
    path_save = folder;
    update_output_file_name();
}
