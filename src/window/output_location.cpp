// Where the output goes: the folder the user or the partner names, and the
// window's answers to the save panel.
#include "src/window/main_window.h"

#include <algorithm>

#include "src/views/zev_graphics_view.h"

void MainWindow::set_export_location(const QString& folder)
{
    path_save = folder;
    // Saving and deleting go on using the full output name; the field shows
    // the partner's folder until the name is next refreshed.
    update_output_file_name();
    saving.show_output_file(folder);
}

void MainWindow::set_output_folder(const QString& folder)
{
    path_save = folder;
    store_setting(QStringLiteral("path_save"), path_save);
    update_output_file_name();
}

void MainWindow::add_plain_background_widgets(const std::vector<QWidget*>& widgets)
{
    background.add_plain_background_widgets(widgets);
}

int MainWindow::background_type() const
{
    return std::max(background_mode(), 0);
}
