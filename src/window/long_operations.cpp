// The window's side of its operation guard: what waited for the operations
// follows on the event loop, and closes asked for from outside answer every
// box as Cancel and wait for the operations like the user's own.
#include "src/window/main_window.h"

#include <chrono>
#include <optional>
#include <utility>

#include <QDebug>
#include <QTimer>

#include "src/document/placed_side_files.h"
#include "src/document/recovered_edits.h"
#include "src/window/display_watch.h"
#include "src/window/window_environment.h"
#include "toolkit/core/path_aside.h"
#include "toolkit/widgets/message_box.h"

void MainWindow::follow_operations(vel::operation_guard::follow_up what)
{
    switch (what)
    {
    case vel::operation_guard::follow_up::photo_step:
        // An operation begun meanwhile hands the steps over again when it ends.
        QTimer::singleShot(0, this, [this] {
            if (operations.running())
                return;
            if (const std::optional<bool> forward = operations.take_owed_photo_step())
                photo.carry_out_step(*forward);
        });
        return;
    case vel::operation_guard::follow_up::newcomer_check:
        QTimer::singleShot(0, this, [this] { newcomer_detector(); });
        return;
    case vel::operation_guard::follow_up::close:
        QTimer::singleShot(0, this, [this] { close(); });
        return;
    case vel::operation_guard::follow_up::quit:
        QTimer::singleShot(0, this, [] { vel::main_window_environment().quit_application(); });
        return;
    }
}

bool MainWindow::close_unattended(close_origin origin)
{
    zev::message_box::responder previous = zev::message_box::answer_all_as_cancel();
    closing_by = origin;
    if (close() || operations.close_deferred())
        return true;
    // The window stays: its boxes are the user's to answer again.
    qWarning("The window was not closed; boxes are shown again.");
    zev::message_box::set_responder(std::move(previous));
    closing_by = close_origin::user;
    return false;
}

void MainWindow::close_on_stop(int signal)
{
    qInfo("Signal %d: closing the window.", signal);
    if (!isVisible())
    {
        zev::message_box::answer_all_as_cancel();
        closing_by = close_origin::stop;
        vel::main_window_environment().quit_application();
        return;
    }
    if (!close_unattended(close_origin::stop))
        return;
    // A close that waits for the operations to stop is followed by the
    // quit, whatever the windows still open.
    if (!operations.close_deferred() || !operations.defer_quit())
        vel::main_window_environment().quit_application();
}

int MainWindow::keep_edits_without_display()
{
    closing_by = close_origin::stop;
    zev::message_box::answer_all_as_cancel();
    // A look stuck on a stalled drive is given up a moment from now, as at
    // any close.
    zev::set_path_calls_closing(true);
    if (!side_files.side_file_given_up_at_close() && side_files.side_file_written_at_closing() != editing.photo_path())
    {
        // The window's own close may have placed the side file before its
        // thread was held: a write under way is given the stop's grace to
        // end, and the file it placed is this window's, not another's. One
        // that outlasts the grace (its drive stalls) is not waited for: the
        // rename of one of the two refuses, and the edits stay safe.
        if (!vel::wait_for_side_file_writes(std::chrono::seconds(vel::stop_grace_seconds)))
            qWarning("A write of a side file is still under way; the stop's write goes on beside it.");
        side_files.take_own_placed_side_file_as_seen();
        using leave_outcome = vel::side_file_keeper::leave_outcome;
        vel::side_file_keeper::leaving left = side_files.save_before_leaving(false);
        // A write that outlasted the wait and placed its file first refused
        // this one's rename: the file there is this window's all the same.
        if (left.outcome == leave_outcome::stay && side_files.take_own_placed_side_file_as_seen())
            left = side_files.save_before_leaving(false);
        if (left.outcome == leave_outcome::stay)
        {
            side_files.keep_edits_aside(left.write);
            vel::note_edits_outside_side_file();
        }
    }
    return vel::exit_status_for_edits();
}
