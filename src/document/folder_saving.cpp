// The folder-wide save: one photo per call, queued on the event loop so the
// window, the saving dialog's Cancel and the partner's questions stay live
// between photos; loads, saves and the partner's other commands wait until
// the run has ended, and a close stops it after the photo in hand. The run
// lists the folder once at its start and visits the listed photos in name
// order from the current one, wrapping round.
#include "src/window/main_window.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>

#include "src/dialogs/vel_dialog_saving.h"
#include "src/views/zev_graphics_view.h"
#include "toolkit/image/load.h"
#include "toolkit/widgets/message_box.h"

namespace
{
std::string utf8(const QString& text)
{
    return text.toUtf8().toStdString();
}

// The listed photo after current (wrapping round) that still exists; empty
// when none does.
QString next_listed_photo(const std::set<std::string>& listed, const QString& current)
{
    if (listed.empty())
        return QString();
    auto position = listed.upper_bound(utf8(current));
    for (std::size_t step = 0; step < listed.size(); ++step)
    {
        if (position == listed.end())
            position = listed.begin();
        const QString candidate = QString::fromStdString(*position);
        if (QFileInfo::exists(candidate))
            return candidate;
        ++position;
    }
    return QString();
}
}  // namespace

void MainWindow::slot_save_folder()
{
    // A second run (a key, the button, the partner) never starts inside one.
    if (operations.refuses(vel::operation_request::folder_save))
        return;
    // The first photo is in hand before the run takes its place.
    const vel::operation_guard::scope first_photo(operations, vel::operation::folder_save_start);
    save_folder_step();
}

void MainWindow::save_folder_step()
{
    // The run asks nobody: what it leaves goes into its summary.
    const vel::side_file_keeper::unattended_scope unattended_run(brushes);
    const auto end_run = [this] {
        const bool was_running = !folder_run_start.isEmpty();
        folder_run_done.clear();
        folder_run_start.clear();
        outputs.folder_run_stopping = false;
        if (dialog_saving != nullptr)
            dialog_saving->hide();
        outputs.busy_saving = false;
        // Also a run that ended at its first photo has begun its summary.
        outputs.end_run_summary();
        if (was_running)
            operations.end(vel::operation::folder_save);
    };
    // Asked to stop between photos: the one loaded last is not saved.
    if (!folder_run_start.isEmpty() && outputs.folder_run_stopping)
    {
        end_run();
        return;
    }
    const vel::output_controls output = pipeline_controls_snapshot().output;
    if (output.size_mode == vel::output_size_mode::specific &&
        2 * vel::whole_number(output.padding) >=
            std::min(vel::whole_number(output.output_width), vel::whole_number(output.output_height)))
    {
        // A run whose border was made too big meanwhile ends here.
        const bool for_partner = partner_command_running || outputs.folder_run_for_partner;
        end_run();
        qWarning("The folder-wide save ends: the border is too big for the image size.");
        if (for_partner)
            return;
        zev::message_box::critical(nullptr, tr("Error"),
                                   tr("The border is too big for the image size.\nThe image width and height values "
                                      "have to be at least twice as high as the border size value."),
                                   QMessageBox::Ok);
        return;
    }
    const bool first_step = folder_run_start.isEmpty();
    if (first_step)
    {
        // The first photo's AI request already counts in the run's summary.
        outputs.begin_run_summary();
        outputs.folder_run_for_partner = partner_command_running;
    }
    if (ai_mask_request)
        ai_mask_request();
    // Edits that cannot be written stop the run at their photo; its summary
    // says why.
    if (!brushes.save_brush_or_ask(false))
    {
        if (first_step)
        {
            outputs.run_summary
                << tr("- %1: its edits could not be written, the run did not start").arg(photo_field_text());
            outputs.end_run_summary();
        }
        end_run();
        return;
    }

    const bool dialog_visible = dialog_saving != nullptr && dialog_saving->isVisible();
    QString current = photo_field_text();
    if (!folder_run_start.isEmpty())
    {
        if (current == folder_run_start || !dialog_visible || folder_run_done.count(current) != 0 ||
            outputs.folder_run_stopping)
        {
            end_run();
            return;
        }
    }
    else
    {
        folder_run_start = current;
        folder_run_photos.clear();
        if (current.isEmpty() || dialog_saving == nullptr)
        {
            folder_run_start.clear();
            outputs.end_run_summary();
            return;
        }
        const QDir folder(QFileInfo(current).absolutePath());
        for (const QFileInfo& entry : vel::photo_entries(folder.absolutePath()))
            folder_run_photos.insert(utf8(entry.absoluteFilePath()));
        dialog_saving->cancelled = false;
        dialog_saving->start(true);
        dialog_saving->raise();
        QCoreApplication::processEvents();
        QRect placed = dialog_saving->frameGeometry();
        placed.moveCenter(frameGeometry().center());
        if (screen() != nullptr && screen()->availableGeometry().contains(placed))
            dialog_saving->move(placed.topLeft());
        dialog_saving->activateWindow();
        dialog_saving->progress_bar->setRange(0, static_cast<int>(folder_run_photos.size()));
        dialog_saving->progress_bar->setValue(0);
        dialog_saving->progress_bar->setTextVisible(true);
        dialog_saving->cancelled = false;
        outputs.busy_saving = true;
        outputs.folder_run_stopping = false;
        operations.begin(vel::operation::folder_save, [this] { outputs.folder_run_stopping = true; });
        outputs.note_undecodable_photos(folder.absolutePath());
    }
    folder_run_done.insert(current);

    if (dialog_saving == nullptr || !dialog_saving->isVisible())
    {
        end_run();
        return;
    }
    update_output_file_name();
    outputs.save(QString());
    // Asked to stop (the window closes): the photo in hand was saved whole,
    // the next is not loaded.
    if (outputs.folder_run_stopping)
    {
        end_run();
        return;
    }

    // The next listed photo; files that came into the folder during the run
    // are passed over. None left: the run ends with the next call.
    QString next = next_listed_photo(folder_run_photos, current);
    while (!next.isEmpty() && next != current)
    {
        observe(QStringLiteral("load_photo ") + next);
        // Each photo is saved with the Auto Optimize state the run began
        // with, as stepping keeps it, not the one its side file stored.
        zev::forget_load_failure();
        operations.run_own_step([&] { load_photo(next, true, true, true, true, false); });
        if (photo_field_text() == next || folder_run_done.count(next) != 0 || outputs.folder_run_stopping)
            break;
        // Not readable (Cancel in its box, or more memory than there is):
        // the run goes on with the photo after it, and its summary says
        // what was left and why.
        const QString why = zev::last_load_failure();
        qWarning("The folder-wide save passes over '%s': it could not be read. %s", qUtf8Printable(next),
                 qUtf8Printable(why));
        outputs.run_summary << (why.isEmpty() ? tr("- %1: not saved, it could not be read").arg(next)
                                      : tr("- %1: not saved, it could not be read (%2)").arg(next, why));
        folder_run_done.insert(next);
        next = next_listed_photo(folder_run_photos, next);
    }
    if (view_main != nullptr)
        view_main->viewport()->update();
    // The next step runs from the event loop, after the repaint and any
    // Cancel pressed meanwhile.
    QTimer::singleShot(0, this, &MainWindow::save_folder_step);
}
