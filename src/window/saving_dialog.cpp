// The window's saving dialog: one for the window's life, application-modal.
#include "src/dialogs/vel_dialog_saving.h"
#include "src/window/main_window.h"

void MainWindow::create_saving_dialog()
{
    dialog_saving = new vel_dialog_saving(this);
    dialog_saving->setWindowModality(Qt::ApplicationModal);
}
