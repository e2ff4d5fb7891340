// The folder-wide save: one photo per call, queued on the event loop so the
// window, the saving dialog's Cancel and the partner's questions stay live
// between photos; loads, saves and the partner's other commands wait until
// the run has ended, and a close stops it after the photo in hand. The run
// lists the folder once at its start and visits the listed photos in name
// order from the current one, wrapping round.
#include "src/document/output_saver.h"

#include <memory>
#include <optional>
#include <set>

#include <QCoreApplication>
#include <QWidget>
#include <QDir>
#include <QFileInfo>
#include <QProgressBar>
#include <QScreen>
#include <QTimer>

#include "src/dialogs/vel_dialog_saving.h"
#include "src/document/folder_listing.h"
#include "src/document/operation_guard.h"
#include "src/document/run_memory.h"
#include "src/document/side_file_keeper.h"
#include "src/document/wait_beside.h"
#include "src/pipeline/editing_state.h"
#include "src/pipeline/mask_pipeline.h"
#include "src/pipeline/output_composition.h"
#include "toolkit/core/log_excerpt.h"
#include "toolkit/core/scope.h"
#include "toolkit/image/block_pool.h"
#include "toolkit/image/load.h"
#include "toolkit/image/memory_budget.h"
#include "toolkit/widgets/message_box.h"

namespace
{
std::string utf8(const QString& text)
{
    return text.toUtf8().toStdString();
}

// The listed photo after current (wrapping round) that is not known gone;
// empty when none is left.
QString next_listed_photo(const std::set<std::string>& listed, const std::set<QString>& gone, const QString& current)
{
    if (listed.empty())
        return QString();
    auto position = listed.upper_bound(utf8(current));
    for (std::size_t step = 0; step < listed.size(); ++step)
    {
        if (position == listed.end())
            position = listed.begin();
        const QString candidate = QString::fromStdString(*position);
        if (gone.count(candidate) == 0)
            return candidate;
        ++position;
    }
    return QString();
}

// What the run finds of its folder, read beside the window: a folder on a
// drive that stopped answering holds that thread, never the window.
struct folder_look
{
    std::set<std::string> photos;
    QStringList undecodable;
    std::set<QString> gone;
};
}  // namespace

vel::output_context vel::output_saver::current_output()
{
    return pipeline.output_state();
}

QString vel::output_saver::memory_refusal_for_current_photo()
{
    const vel::photo_image& photo = pipeline.image_input_rotated;
    if (photo.empty() || photo.width() == 0)
        return QString();
    const vel::output_context output = current_output();
    const auto refusal = [&] {
        return vel::folder_step_refusal(output, uint64_t(photo.width()), uint64_t(photo.height()),
                                        zev::available_memory_for_images());
    };
    const QString why = refusal();
    if (why.isEmpty())
        return why;
    // The blocks kept for reuse are memory the step may have.
    zev::block_pool::release_cached();
    return refusal();
}

void vel::output_saver::end_folder_run(vel_dialog_saving* dialog_saving)
{
    const bool was_running = !folder_run_start.isEmpty();
    folder_run_done.clear();
    folder_run_start.clear();
    folder_run_stopping = false;
    if (dialog_saving != nullptr)
        dialog_saving->hide();
    busy_saving = false;
    // Also a run that ended at its first photo has begun its summary.
    end_run_summary();
    if (was_running)
        operations.end(vel::operation::folder_save);
}

void vel::output_saver::save_folder_step()
{
    vel_dialog_saving* const dialog_saving = saving_dialog();
    // The run asks nobody: what it leaves goes into its summary.
    brushes.enter_unattended();
    const zev::scope_exit unattended_run([this] { brushes.leave_unattended(); });
    // Asked to stop between photos: the one loaded last is not saved.
    if (!folder_run_start.isEmpty() && folder_run_stopping)
    {
        end_folder_run(dialog_saving);
        return;
    }
    if (folder_run_ends_at_border(dialog_saving))
        return;
    const bool first_step = folder_run_start.isEmpty();
    if (first_step)
    {
        // The first photo's AI request already counts in the run's summary.
        begin_run_summary();
        folder_run_for_partner = partner_command_runs();
        // Saving from here on, whoever started the run: its first photo's AI
        // request and the folder's listing may take long.
        busy_saving = true;
    }
    // The photo in hand is weighed before its AI request and composition:
    // one that does not fit is passed over, and the summary says why.
    const QString too_little_memory = memory_refusal_for_current_photo();
    // A photo whose AI mask does not come is not saved uncut.
    const bool ai_mask_answered = !too_little_memory.isEmpty() || host.ai_mask_for_save();
    // Edits that cannot be written stop the run at their photo; its summary
    // says why.
    if (!brushes.save_or_ask(false))
    {
        stop_folder_run_at_unwritten_edits(dialog_saving, first_step);
        return;
    }

    const QString current = editing.photo_path();
    if (!start_or_go_on_with_folder_run(dialog_saving, current))
        return;
    folder_run_done.insert(current);

    if (dialog_saving == nullptr || !dialog_saving->isVisible())
    {
        end_folder_run(dialog_saving);
        return;
    }
    save_or_pass_over(current, too_little_memory, ai_mask_answered);
    // Asked to stop (the window closes): the photo in hand was saved whole,
    // the next is not loaded.
    if (folder_run_stopping)
    {
        end_folder_run(dialog_saving);
        return;
    }

    const std::optional<std::set<QString>> gone = pass_over_gone_photos(dialog_saving, current);
    if (!gone)
        return;
    load_next_listed_photo(current, *gone);
    services.repaint_main_view();
    // The next step runs from the event loop, after the repaint and any
    // Cancel pressed meanwhile.
    QTimer::singleShot(0, host.timer_owner(), [this] { save_folder_step(); });
}

bool vel::output_saver::folder_run_ends_at_border(vel_dialog_saving* dialog_saving)
{
    const vel::output_controls output = pipeline.build_controls().output;
    if (output.size_mode == vel::output_size_mode::specific && vel::padding_too_big(output))
    {
        // A run whose border was made too big meanwhile ends here.
        const bool for_partner = partner_command_runs() || folder_run_for_partner;
        qWarning("The folder-wide save ends: the border is too big for the image size.");
        if (for_partner)
        {
            // Nobody may be there to answer a box: the run's summary says
            // why nothing more was saved.
            if (!collecting_run_summary)
                begin_run_summary();
            folder_run_for_partner = true;
            run_summary << tr("- %1: not saved, the border is too big for the image size; the run ended here")
                               .arg(editing.photo_path());
            end_folder_run(dialog_saving);
            return true;
        }
        end_folder_run(dialog_saving);
        zev::message_box::critical(nullptr, tr("Error"),
                                   tr("The border is too big for the image size.\nThe image width and height values "
                                      "have to be at least twice as high as the border size value."),
                                   QMessageBox::Ok);
        return true;
    }
    return false;
}

void vel::output_saver::stop_folder_run_at_unwritten_edits(vel_dialog_saving* dialog_saving, bool first_step)
{
    if (first_step)
    {
        run_summary
            << tr("- %1: its edits could not be written, the run did not start").arg(editing.photo_path());
        end_run_summary();
    }
    // The listed photos it did not come to are not saved either.
    for (const std::string& listed : folder_run_photos)
    {
        const QString file = QString::fromStdString(listed);
        if (folder_run_done.count(file) == 0 && file != editing.photo_path())
            run_summary << tr("- %1: not saved, the run stopped before it").arg(file);
    }
    end_folder_run(dialog_saving);
}

bool vel::output_saver::start_or_go_on_with_folder_run(vel_dialog_saving* dialog_saving, const QString& current)
{
    const bool dialog_visible = dialog_saving != nullptr && dialog_saving->isVisible();
    if (!folder_run_start.isEmpty())
    {
        if (current == folder_run_start || !dialog_visible || folder_run_done.count(current) != 0 ||
            folder_run_stopping)
        {
            end_folder_run(dialog_saving);
            return false;
        }
        return true;
    }
    folder_run_start = current;
    folder_run_photos.clear();
    if (current.isEmpty() || dialog_saving == nullptr)
    {
        folder_run_start.clear();
        busy_saving = false;
        end_run_summary();
        return false;
    }
    const QString folder = QFileInfo(current).absolutePath();
    const auto look = std::make_shared<folder_look>();
    if (!vel::wait_beside(tr("Listing the folder \"%1\".").arg(folder), [look, folder] {
            for (const QFileInfo& entry : vel::photo_entries(folder))
                look->photos.insert(utf8(entry.absoluteFilePath()));
            look->undecodable = vel::undecodable_image_names(folder);
        }))
    {
        qWarning("The folder-wide save does not start: the folder '%s' did not answer its listing.",
                 qUtf8Printable(zev::log_excerpt(folder)));
        run_summary << tr("- %1: the folder did not answer its listing, the run did not start").arg(folder);
        // Nothing of the run began: only its summary is told.
        folder_run_start.clear();
        end_folder_run(dialog_saving);
        return false;
    }
    folder_run_photos = std::move(look->photos);
    dialog_saving->cancelled = false;
    dialog_saving->start(true);
    dialog_saving->raise();
    QCoreApplication::processEvents();
    vel::place_over(*dialog_saving, *services.window_widget());
    dialog_saving->activateWindow();
    dialog_saving->progress_bar->setRange(0, static_cast<int>(folder_run_photos.size()));
    dialog_saving->progress_bar->setValue(0);
    dialog_saving->progress_bar->setTextVisible(true);
    dialog_saving->cancelled = false;
    busy_saving = true;
    folder_run_stopping = false;
    operations.begin(vel::operation::folder_save, [this] { folder_run_stopping = true; });
    note_undecodable_photos(look->undecodable);
    return true;
}

void vel::output_saver::save_or_pass_over(const QString& current, const QString& too_little_memory,
                                          bool ai_mask_answered)
{
    if (too_little_memory.isEmpty() && !ai_mask_answered)
    {
        qWarning("The folder-wide save passes over '%s': its AI mask did not come.",
                 qUtf8Printable(zev::log_excerpt(current)));
        tell_not_saved(QString(), QString(), current, ai_mask_missing_reason());
        advance_saving_progress();
    }
    else if (too_little_memory.isEmpty())
    {
        emit announce.save_begins();
        save(QString());
    }
    else
    {
        qWarning("The folder-wide save passes over '%s': %s", qUtf8Printable(zev::log_excerpt(current)),
                 qUtf8Printable(too_little_memory));
        run_summary << tr("- %1: not saved, there is too little memory for its work. %2")
                           .arg(current, too_little_memory);
        advance_saving_progress();
    }
}

std::optional<std::set<QString>> vel::output_saver::pass_over_gone_photos(vel_dialog_saving* dialog_saving,
                                                                          const QString& current)
{
    // Listed photos that are gone (their folder removed with its card, say)
    // are not saved: the summary names each. Looked for beside the window;
    // a folder that no longer answers ends the run here.
    const auto look = std::make_shared<folder_look>();
    std::vector<QString> to_look_at;
    for (const std::string& listed : folder_run_photos)
        to_look_at.push_back(QString::fromStdString(listed));
    if (!to_look_at.empty() && !vel::wait_beside(tr("Looking for the photos of the folder."), [look, to_look_at] {
            for (const QString& file : to_look_at)
                if (!QFileInfo::exists(file))
                    look->gone.insert(file);
        }))
    {
        const QString folder = QFileInfo(current).absolutePath();
        qWarning("The folder-wide save ends: the folder '%s' did not answer.", qUtf8Printable(zev::log_excerpt(folder)));
        for (const QString& file : to_look_at)
            if (folder_run_done.count(file) == 0)
                run_summary << tr("- %1: not saved, its folder did not answer").arg(file);
        end_folder_run(dialog_saving);
        return std::nullopt;
    }
    for (const QString& file : look->gone)
    {
        if (folder_run_done.count(file) != 0)
            continue;
        qWarning("The folder-wide save passes over '%s': it is no longer there.", qUtf8Printable(file));
        run_summary << tr("- %1: not saved, it is no longer there (its folder removed?)").arg(file);
        folder_run_done.insert(file);
    }
    return look->gone;
}

void vel::output_saver::load_next_listed_photo(const QString& current, const std::set<QString>& gone)
{
    // The next listed photo; files that came into the folder during the run
    // are passed over. None left: the run ends with the next call.
    QString next = next_listed_photo(folder_run_photos, gone, current);
    while (!next.isEmpty() && next != current)
    {
        services.observe(QStringLiteral("load_photo ") + next);
        // Each photo is saved with the Auto Optimize state the run began
        // with, as stepping keeps it, not the one its side file stored.
        zev::forget_load_failure();
        {
            // The load weighs the photo's whole step with its picture: one
            // that would not fit is refused before it is decoded.
            const zev::work_scope work(
                vel::folder_step_work(current_output(), vel::held_copies_per_pixel(pipeline)));
            operations.run_own_step([&] { emit announce.folder_run_photo_named(next, folder_run_for_partner); });
        }
        if (editing.photo_path() == next || folder_run_done.count(next) != 0 || folder_run_stopping)
            break;
        // Not readable (Cancel in its box, or more memory than there is):
        // the run goes on with the photo after it, and its summary says
        // what was left and why.
        const QString why = zev::last_load_failure();
        const bool for_memory = zev::tells_memory_refusal(why);
        qWarning("The folder-wide save passes over '%s': %s %s", qUtf8Printable(next),
                 for_memory ? "there is too little memory to load it." : "it could not be read.", qUtf8Printable(why));
        run_summary << (why.isEmpty()  ? tr("- %1: not saved, it could not be read").arg(next)
                        : for_memory ? tr("- %1: not saved, there is too little memory to load it (%2)").arg(next, why)
                                     : tr("- %1: not saved, it could not be read (%2)").arg(next, why));
        folder_run_done.insert(next);
        next = next_listed_photo(folder_run_photos, gone, next);
    }
}
