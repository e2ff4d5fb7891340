// The window's saving dialog: one for the window's life, application-modal,
// made when a save first asks for it: it is hidden at start, and as the
// first styled window it would hold up the window's first paint.
#include "src/dialogs/vel_dialog_saving.h"
#include "src/window/main_window.h"

void MainWindow::create_saving_dialog()
{
    dialog_saving = new vel_dialog_saving(this);
    dialog_saving->setWindowModality(Qt::ApplicationModal);
}

vel_dialog_saving* MainWindow::saving_dialog()
{
    if (dialog_saving == nullptr)
        create_saving_dialog();
    return dialog_saving;
}
