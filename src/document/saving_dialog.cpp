// The output saver's saving dialog: one for the window's life, application-modal,
// made when a save first asks for it: it is hidden at start, and as the
// first styled window it would hold up the window's first paint.
#include "src/document/output_saver.h"

#include <QProgressBar>

#include "src/dialogs/vel_dialog_saving.h"

vel_dialog_saving* vel::output_saver::saving_dialog()
{
    if (dialog_saving == nullptr)
    {
        dialog_saving = new vel_dialog_saving(host.box_parent());
        dialog_saving->setWindowModality(Qt::ApplicationModal);
    }
    return dialog_saving;
}

bool vel::output_saver::saving_cancelled() const
{
    return dialog_saving != nullptr && dialog_saving->cancelled;
}

void vel::output_saver::clear_saving_cancelled()
{
    if (dialog_saving != nullptr)
        dialog_saving->cancelled = false;
}

void vel::output_saver::advance_saving_progress()
{
    if (dialog_saving == nullptr)
        return;
    dialog_saving->progress_bar->setValue(dialog_saving->progress_bar->value() + 1);
    dialog_saving->update_time_estimate();
}
