/*
 * Keeps a stack of the operations in progress and decides from it what a new request may do:
 * refuse it, queue it or let it through. Scopes push with begin() and pop with end(); when the
 * last one is popped, end() hands the work put off meanwhile to the follow callback. Steps through
 * the folder are queued as runs of one direction, while a newcomer check, a close and a quit are
 * single flags. A photo still arriving blocks requests too, though it is not on the stack.
 */
#include "src/document/operation_guard.h"

#include <algorithm>
#include <iterator>

#include <QtGlobal>

namespace vel
{
const char* name_of(operation running)
{
    // The switch has no default, so a compiler can warn when a new enumerator lacks a name; the
    // return after it covers values outside the enumeration.
    switch (running)
    {
    case operation::photo_load:
        return "a photo load";
    case operation::folder_step:
        return "a step through the folder";
    case operation::photo_save:
        return "saving the photo";
    case operation::save_before_next_photo:
        return "saving before the next photo";
    case operation::folder_save_start:
        return "the start of the folder-wide save";
    case operation::folder_save:
        return "the folder-wide save";
    case operation::folder_ai_run:
        return "the folder-wide AI run";
    case operation::newcomer_queue:
        return "opening new photos";
    case operation::photo_removal:
        return "deleting a photo";
    case operation::brush_load:
        return "reading a brush";
    case operation::edits_write:
        return "writing the edits";
    }
    return "an operation";
}

const char* name_of(operation_request request)
{
    switch (request)
    {
    case operation_request::load_photo:
        return "Loading a photo";
    case operation_request::open_photo:
        return "Opening a photo";
    case operation_request::open_photo_from_strip:
        return "Opening a photo from the strip";
    case operation_request::open_background:
        return "Opening a background";
    case operation_request::open_lut:
        return "Opening a lookup table";
    case operation_request::folder_step:
        return "A step through the folder";
    case operation_request::save_photo:
        return "Saving the photo";
    case operation_request::folder_save:
        return "The folder-wide save";
    case operation_request::folder_ai_run:
        return "The folder-wide AI run";
    case operation_request::calculate_ai_mask:
        return "Calculating the AI mask";
    case operation_request::open_newcomers:
        return "Opening new photos";
    case operation_request::delete_photo:
        return "Deleting a photo";
    }
    return "A request";
}

operation_guard::operation_guard(std::function<void(follow_up)> follow) : follow(std::move(follow)) {}

// Operations may nest, the innermost last. An empty stop is allowed: defer_close() tests it before
// calling.
void operation_guard::begin(operation what, std::function<void()> stop)
{
    running_operations.push_back({what, std::move(stop)});
}

// Searches from the back, so of two nested operations of one kind the inner one goes. Follow-ups
// wait for the outermost end: with a folder_step holding an edits_write, ending the write only
// shortens the list.
void operation_guard::end(operation what)
{
    const auto found = std::find_if(running_operations.rbegin(), running_operations.rend(),
                                    [what](const running_operation& running) { return running.what == what; });
    // A reverse iterator's base() points one element past it, so next() comes first to erase the
    // element found and not its neighbour.
    if (found != running_operations.rend())
        running_operations.erase(std::next(found).base());
    if (!running_operations.empty())
        return;
    // The user's own steps go before the new files; a window about to close
    // takes no more of them.
    if (!owed_photo_step_runs.empty())
    {
        // Read before the exchanges below clear the close and quit flags; later this test would
        // miss a quit.
        if (close_is_waiting || close_after_operations || quit_after_operations)
        {
            qInfo("%d step(s) through the folder not carried out: the window closes.", owed_photo_steps());
            owed_photo_step_runs.clear();
        }
        else
            follow(follow_up::photo_step);
    }
    // A window about to close opens no more new files.
    if (std::exchange(newcomer_check_owed, false) && !close_is_waiting && !quit_after_operations)
        follow(follow_up::newcomer_check);
    // The flag is cleared before the call, so an operation that begins and ends inside follow does
    // not deliver the close a second time.
    if (std::exchange(close_after_operations, false))
        follow(follow_up::close);
    if (std::exchange(quit_after_operations, false))
        follow(follow_up::quit);
}

bool operation_guard::running() const
{
    return !running_operations.empty() || photo_file_wait.running();
}

bool operation_guard::writing_edits() const
{
    return std::any_of(running_operations.begin(), running_operations.end(),
                       [](const running_operation& running) { return running.what == operation::edits_write; });
}

// The permission for an own step is used up by this call whatever the answer, so it covers one
// request only. It lifts the refusal by running operations, not the one for a photo still
// arriving.
bool operation_guard::refuses(operation_request request)
{
    const bool permitted = std::exchange(own_step_permitted, false);
    if (photo_file_wait.running())
    {
        qInfo("%s: refused while a photo is still arriving.", name_of(request));
        return true;
    }
    if (running_operations.empty() || permitted)
        return false;
    // A write of edits within another operation is a step of that one, which
    // names what runs.
    const auto named = std::find_if(running_operations.rbegin(), std::prev(running_operations.rend()),
                                    [](const running_operation& running) {
                                        // The search stops short of the outermost entry and falls
                                        // back to it, so named can always be dereferenced:
                                        // newcomer_queue with edits_write inside names the queue,
                                        // and a lone edits_write names itself.
                                        return running.what != operation::edits_write;
                                    });
    qInfo("%s: refused while %s runs.", name_of(request), name_of(named->what));
    return true;
}

// True means the step is dealt with here, queued or dropped because the window closes; false
// leaves it to the caller. Steps already owed also make a new one queue, which keeps them in the
// order asked.
bool operation_guard::defer_photo_step(bool forward)
{
    if (!running() && owed_photo_step_runs.empty())
        return false;
    // A step waits for what a user's own keys start on one photo, which ends
    // soon; a folder-wide run or the newcomer queue refuses it as any request.
    const auto ends_soon = [](const running_operation& running) {
        switch (running.what)
        {
        case operation::photo_load:
        case operation::folder_step:
        case operation::photo_save:
        case operation::save_before_next_photo:
        case operation::photo_removal:
        case operation::brush_load:
        case operation::edits_write:
            return true;
        default:
            return false;
        }
    };
    // With an empty list all_of is true, so a step asked while only a photo is arriving, or only
    // owed steps remain, is queued.
    if (!std::all_of(running_operations.begin(), running_operations.end(), ends_soon))
        return false;
    if (close_is_waiting || quit_after_operations)
    {
        qInfo("A step through the folder: not carried out, the window closes.");
        return true;
    }
    // Only neighbouring steps of one direction merge, and opposite ones do not cancel: forward,
    // forward, back is kept as forward 2, back 1.
    if (!owed_photo_step_runs.empty() && owed_photo_step_runs.back().forward == forward)
        ++owed_photo_step_runs.back().count;
    else
        owed_photo_step_runs.push_back({forward, 1});
    const char* after = !running_operations.empty() ? name_of(running_operations.back().what)
                        : photo_file_wait.running() ? "a photo still arriving"
                                                    : "the steps asked before";
    qInfo("A step through the folder: carried out after %s.", after);
    return true;
}

std::optional<bool> operation_guard::take_owed_photo_step()
{
    if (owed_photo_step_runs.empty())
        return std::nullopt;
    owed_steps& first = owed_photo_step_runs.front();
    // Copied out first, because pop_front() destroys the entry that first refers to.
    const bool forward = first.forward;
    if (--first.count == 0)
        owed_photo_step_runs.pop_front();
    return forward;
}

int operation_guard::owed_photo_steps() const
{
    int count = 0;
    for (const owed_steps& steps : owed_photo_step_runs)
        count += steps.count;
    return count;
}

bool operation_guard::defer_close()
{
    // The wait for an arriving photo is given up even when nothing runs; after that the list alone
    // decides whether the close has to wait.
    photo_file_wait.end();
    if (running_operations.empty())
        return false;
    close_after_operations = true;
    close_is_waiting = true;
    // A stop callback must not begin or end an operation itself, since that would change the list
    // during this loop.
    for (const running_operation& running : running_operations)
        if (running.stop)
            running.stop();
    qInfo("The window closes once %s has stopped.", name_of(running_operations.front().what));
    return true;
}

// Unlike a close, a quit calls no stop callback and leaves the wait for an arriving photo in
// place.
bool operation_guard::defer_quit()
{
    if (!running())
        return false;
    quit_after_operations = true;
    return true;
}
}  // namespace vel
