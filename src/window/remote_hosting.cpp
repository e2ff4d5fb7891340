// The main window's side of remote mode's seam: what the partner's commands
// ask of the window beyond its keepers and panels.
#include "src/window/main_window.h"

void MainWindow::open_partner_photo(const QString& path)
{
    browsing.load_photo(path, true, true, true, true);
}

void MainWindow::save_whole_folder()
{
    slot_save_folder();
}

bool MainWindow::newcomers_waiting() const
{
    return newcomers.queue_busy();
}

void MainWindow::close_for_partner()
{
    close_unattended(close_origin::partner);
}
