// What may run while a long operation keeps the event loop turning on the
// GUI thread. Loads, steps, saves, the folder-wide save and AI run and the
// newcomer queue turn it inside and between their photos; a request made
// meanwhile (a key, a button, the watcher, the partner) must not load or save
// inside them. Each entry point asks refuses() first, and the partner's
// commands wait in their queue while running() says so; the user's steps
// through the folder wait in order and follow (defer_photo_step). An operation's own
// loads and saves pass with a permit (run_own_step) that the entry point
// takes. A close or a quit asked for meanwhile stops the operations after
// their current photo and follows once the last of them has ended.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include <QString>
#include <QVariantMap>

#include "src/document/file_size_wait.h"

namespace vel
{
// The long operations; name_of gives the words the log prints for each.
enum class operation
{
    photo_load,
    folder_step,
    photo_save,
    save_before_next_photo,
    folder_save_start,
    folder_save,
    folder_ai_run,
    newcomer_queue,
    photo_removal,
    brush_load,
    // A write of the current photo's edits to its side file (or a file the
    // partner named): a close waits for it, never cuts it short.
    edits_write,
};
const char* name_of(operation running);

// The requests that must not run inside a long operation.
enum class operation_request
{
    load_photo,
    open_photo,
    open_photo_from_strip,
    open_background,
    open_lut,
    folder_step,
    save_photo,
    folder_save,
    folder_ai_run,
    calculate_ai_mask,
    open_newcomers,
    delete_photo,
};
const char* name_of(operation_request request);

class operation_guard
{
public:
    // What waited for the operations to end, in the order it is handed over.
    enum class follow_up
    {
        photo_step,
        newcomer_check,
        close,
        quit,
    };
    // follow receives what waited when the last operation ends; it runs it
    // on a later turn of the event loop, never inside the ending operation.
    explicit operation_guard(std::function<void(follow_up)> follow);

    operation_guard(const operation_guard&) = delete;
    operation_guard& operator=(const operation_guard&) = delete;

    // stop asks the operation to end after its current photo.
    void begin(operation what, std::function<void()> stop = {});
    // Ends the last begun operation of that kind; when none is left, what
    // waited for the operations follows.
    void end(operation what);
    // An operation runs or a photo is still arriving.
    bool running() const;
    // A write of edits runs (edits_write): what the close gives up of the
    // operations' waits is not that write's.
    bool writing_edits() const;
    // True, with a log line, when the request must not run now. Takes the
    // permit of run_own_step.
    bool refuses(operation_request request);
    template <typename Step>
    void run_own_step(Step step)
    {
        own_step_permitted = true;
        step();
        own_step_permitted = false;
    }

    // The close, once the operations have ended: false while none runs. A
    // photo still arriving is given up rather than waited for.
    bool defer_close();
    bool close_deferred() const { return close_after_operations; }
    // While a close waits for the operations or is being handled: new files
    // are left unopened meanwhile.
    bool close_waiting() const { return close_is_waiting; }
    void set_close_waiting(bool waiting) { close_is_waiting = waiting; }
    // The quit, once the operations have ended: false while none runs.
    bool defer_quit();
    bool quit_deferred() const { return quit_after_operations; }
    // The newcomer check refused meanwhile runs once the operations have
    // ended, unless the window is closing.
    void owe_newcomer_check() { newcomer_check_owed = true; }
    // A step through the folder the user asks for while a load, step, save
    // or deletion of a photo runs, or while steps asked earlier still wait,
    // is carried out after them: true when it was kept for later (or
    // dropped, the window closing). Each press counts; presses in one
    // direction in a row share one entry. A folder-wide run or the newcomer
    // queue still refuses it (false).
    bool defer_photo_step(bool forward);
    // The first step still owed, taken from the queue: true forward, false
    // back; nullopt when none is owed.
    std::optional<bool> take_owed_photo_step();
    int owed_photo_steps() const;

    // The wait of a photo load for a file still arriving; requests are
    // refused meanwhile and a close ends it.
    file_size_wait photo_file_wait;

    // An operation for the length of a scope.
    class scope
    {
    public:
        scope(operation_guard& guard, operation what, std::function<void()> stop = {}) : guard(guard), what(what)
        {
            guard.begin(what, std::move(stop));
        }
        ~scope() { guard.end(what); }
        scope(const scope&) = delete;
        scope& operator=(const scope&) = delete;

    private:
        operation_guard& guard;
        operation what;
    };

private:
    struct running_operation
    {
        operation what;
        std::function<void()> stop;
    };
    std::function<void(follow_up)> follow;
    std::vector<running_operation> running_operations;
    bool own_step_permitted = false;
    bool close_after_operations = false;
    bool close_is_waiting = false;
    bool quit_after_operations = false;
    bool newcomer_check_owed = false;
    struct owed_steps
    {
        bool forward;
        int count;
    };
    std::deque<owed_steps> owed_photo_step_runs;
};
}  // namespace vel
