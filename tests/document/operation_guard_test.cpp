/*
 * Drives an operation guard by hand and checks its answers, its log lines and what it hands over
 * at the end. Operations are begun and ended, by direct calls or by scopes, and requests, closes,
 * quits and photo steps are asked for in between. What has to wait is kept by the guard and
 * reaches the callback it was built with only when no operation is left. The tests therefore
 * depend on the order of begin and end calls, and each builds fresh guards so that nothing owed
 * carries over.
 */
#include "src/document/operation_guard.h"

#include <vector>

#include <QTemporaryFile>

#include <gtest/gtest.h>

#include "tests/document/wait_clock.h"
#include "wire_fixture.h"

namespace
{
using follow_up = vel::operation_guard::follow_up;

// A guard that records what it hands over when the last operation ends.
struct recording_guard
{
    // Declared before the guard so that it is built first and destroyed last: the guard's callback
    // pushes into it through the captured this.
    std::vector<follow_up> followed;
    vel::operation_guard guard{[this](follow_up what) { followed.push_back(what); }};
};

// A request made while an operation runs is refused with a line naming both
// in the words of the log; the last begun operation is the one named, and
// once all have ended the request runs.
TEST(OperationGuard, RequestsAreRefusedWhileAnOperationRuns)
{
    const struct
    {
        vel::operation_request request;
        vel::operation running;
        // Serves both as the exact log text expected and as the label of the row in a failure.
        const char* line;
    } rows[] = {
        {vel::operation_request::load_photo, vel::operation::photo_load,
         "Loading a photo: refused while a photo load runs."},
        {vel::operation_request::open_photo, vel::operation::save_before_next_photo,
         "Opening a photo: refused while saving before the next photo runs."},
        {vel::operation_request::open_photo_from_strip, vel::operation::photo_save,
         "Opening a photo from the strip: refused while saving the photo runs."},
        {vel::operation_request::open_background, vel::operation::folder_step,
         "Opening a background: refused while a step through the folder runs."},
        {vel::operation_request::open_lut, vel::operation::folder_save_start,
         "Opening a lookup table: refused while the start of the folder-wide save runs."},
        {vel::operation_request::folder_step, vel::operation::folder_save,
         "A step through the folder: refused while the folder-wide save runs."},
        {vel::operation_request::save_photo, vel::operation::folder_ai_run,
         "Saving the photo: refused while the folder-wide AI run runs."},
        {vel::operation_request::folder_save, vel::operation::newcomer_queue,
         "The folder-wide save: refused while opening new photos runs."},
        {vel::operation_request::folder_ai_run, vel::operation::photo_removal,
         "The folder-wide AI run: refused while deleting a photo runs."},
        {vel::operation_request::calculate_ai_mask, vel::operation::photo_load,
         "Calculating the AI mask: refused while a photo load runs."},
        {vel::operation_request::open_newcomers, vel::operation::photo_save,
         "Opening new photos: refused while saving the photo runs."},
        {vel::operation_request::delete_photo, vel::operation::folder_save,
         "Deleting a photo: refused while the folder-wide save runs."},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.line);
        recording_guard recorder;
        vel::operation_guard& guard = recorder.guard;
        EXPECT_FALSE(guard.running());
        EXPECT_FALSE(guard.refuses(row.request));
        // Starts after the idle check above, so that what it counts comes from the one refused
        // request below.
        wire::message_capture capture;
        {
            // Begun first, so the refusal must name the inner operation instead. In the row that
            // runs the newcomer queue, the same kind is begun twice, and both scopes must end
            // before the guard is idle.
            const vel::operation_guard::scope outer(guard, vel::operation::newcomer_queue);
            const vel::operation_guard::scope inner(guard, row.running);
            EXPECT_TRUE(guard.running());
            EXPECT_TRUE(guard.refuses(row.request));
        }
        // Counted rather than merely looked for, so a line logged twice for one refusal fails as
        // well.
        EXPECT_EQ(capture.count(row.line), 1) << capture.messages().join('\n').toStdString();
        EXPECT_FALSE(guard.running());
        EXPECT_FALSE(guard.refuses(row.request));
        EXPECT_TRUE(recorder.followed.empty()) << "nothing waited";
    }
}

// An operation's own step passes with the permit, once: a second request
// inside the step, and any after it, are refused. Ending an operation ends
// the last begun one of its kind only.
TEST(OperationGuard, OwnStepsPassOnceWithThePermit)
{
    recording_guard recorder;
    vel::operation_guard& guard = recorder.guard;
    guard.begin(vel::operation::folder_save);
    // Both flags start at the opposite of what is expected, so a step that was never run fails the
    // checks below.
    bool first = true;
    bool second = false;
    guard.run_own_step([&] {
        first = guard.refuses(vel::operation_request::load_photo);
        // Ends with the lambda, so that afterwards the folder-wide save is again the only
        // operation running.
        const vel::operation_guard::scope load(guard, vel::operation::photo_load);
        second = guard.refuses(vel::operation_request::load_photo);
    });
    EXPECT_FALSE(first) << "the step's own load passes";
    EXPECT_TRUE(second) << "the permit was taken by the first request";
    EXPECT_TRUE(guard.refuses(vel::operation_request::load_photo));

    // This step asks for nothing, so its permit is still unused when it returns; the next request
    // must not find it.
    guard.run_own_step([] {});
    EXPECT_TRUE(guard.refuses(vel::operation_request::save_photo)) << "an unused permit ends with its step";

    // A second save on top of the first: ending one leaves one, so operations of a kind are
    // counted singly, not as a set.
    guard.begin(vel::operation::folder_save);
    guard.end(vel::operation::folder_save);
    EXPECT_TRUE(guard.running()) << "the first folder-wide save still runs";
    guard.begin(vel::operation::photo_load);
    // Ends the save although the photo load was begun after it: the end is matched by kind, not by
    // position, and leaves the load as the only operation.
    guard.end(vel::operation::folder_save);
    wire::message_capture capture;
    EXPECT_TRUE(guard.refuses(vel::operation_request::save_photo));
    EXPECT_TRUE(capture.contains("Saving the photo: refused while a photo load runs.")) << "the load began later";
    guard.end(vel::operation::photo_load);
    EXPECT_FALSE(guard.running());
}

// While a photo is still arriving every request is refused, its permit
// notwithstanding, and the partner's commands wait; a close gives the photo
// up rather than waiting for it.
TEST(OperationGuard, APhotoStillArrivingRefusesRequestsAndACloseGivesItUp)
{
    QTemporaryFile photo;
    ASSERT_TRUE(photo.open());
    photo.write("part of a photo");
    // Puts the bytes into the file itself, out of the write buffer, so that the wait sees a size
    // other than zero.
    photo.flush();

    recording_guard recorder;
    vel::operation_guard& guard = recorder.guard;
    wire::message_capture capture;
    // As above, each of these starts at the value that fails, in case the clock never calls the
    // lambda.
    bool running = false;
    bool refused = false;
    bool close_deferred = true;
    // At the wait's first check, before it finds the size unchanged.
    const vel::document_wait_clock before = vel::set_document_wait_clock(ticking_wait_clock([&](int check) {
        if (check != 1)
            return;
        // No operation was begun here: the wait alone makes the guard count as running.
        running = guard.running();
        guard.run_own_step([&] { refused = guard.refuses(vel::operation_request::load_photo); });
        // Returns false because there is nothing to defer to, yet the call still has an effect: it
        // makes the wait in progress return false.
        close_deferred = guard.defer_close();
    }));
    const bool arrived = guard.photo_file_wait.run(photo.fileName());
    // Put back before any check, since the clock is shared beyond this test and the lambda refers
    // to locals that end with it.
    vel::set_document_wait_clock(before);

    EXPECT_TRUE(running);
    EXPECT_TRUE(refused);
    EXPECT_TRUE(capture.contains("Loading a photo: refused while a photo is still arriving."));
    EXPECT_FALSE(close_deferred) << "no operation to wait for";
    EXPECT_FALSE(arrived) << "the close gave the photo up";
    EXPECT_FALSE(guard.running());
    EXPECT_TRUE(recorder.followed.empty());
}

// A close, a quit or a newcomer check asked for while operations run follows
// once the last of them has ended, not before; a window closing or quitting
// opens no newcomers.
TEST(OperationGuard, WhatWaitedFollowsWhenTheLastOperationEnds)
{
    const struct
    {
        const char* name;
        bool newcomers;
        bool close;
        bool quit;
        bool steps;
        // Compared whole, so order and number count. A close or quit drops owed steps as well as
        // newcomers; close comes before quit, and steps before newcomers.
        std::vector<follow_up> followed;
    } rows[] = {
        {"newcomer check", true, false, false, false, {follow_up::newcomer_check}},
        {"close", false, true, false, false, {follow_up::close}},
        {"quit", false, false, true, false, {follow_up::quit}},
        {"newcomers and close", true, true, false, false, {follow_up::close}},
        {"newcomers and quit", true, false, true, false, {follow_up::quit}},
        {"close and quit", false, true, true, false, {follow_up::close, follow_up::quit}},
        {"steps", false, false, false, true, {follow_up::photo_step}},
        {"steps before newcomers", true, false, false, true, {follow_up::photo_step, follow_up::newcomer_check}},
        {"steps and close", false, true, false, true, {follow_up::close}},
        {"steps and quit", false, false, true, true, {follow_up::quit}},
        {"nothing", false, false, false, false, {}},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        recording_guard recorder;
        vel::operation_guard& guard = recorder.guard;
        // False tells the caller to act at once. These calls on an idle guard must also leave
        // nothing behind, or the follow-ups compared later would hold extra entries.
        EXPECT_FALSE(guard.defer_close()) << "nothing to wait for";
        EXPECT_FALSE(guard.defer_quit()) << "nothing to wait for";
        EXPECT_FALSE(guard.close_waiting());
        EXPECT_FALSE(guard.defer_photo_step(true)) << "a step runs at once";

        int run_stops = 0;
        int queue_stops = 0;
        guard.begin(vel::operation::folder_save, [&] { ++run_stops; });
        guard.begin(vel::operation::newcomer_queue, [&] { ++queue_stops; });
        guard.begin(vel::operation::photo_load);
        wire::message_capture capture;
        if (row.newcomers)
            guard.owe_newcomer_check();
        // A long run refuses a step; the photo's own operations keep it, each
        // press in the order made.
        if (row.steps)
        {
            // Refused although the photo load was begun last: a long run beneath it is enough.
            EXPECT_FALSE(guard.defer_photo_step(true)) << "the folder-wide save refuses it";
            guard.end(vel::operation::folder_save);
            guard.end(vel::operation::newcomer_queue);
            guard.begin(vel::operation::save_before_next_photo);
            // Presses are kept singly, not netted: forward, forward, back, forward stays four
            // steps, not two forward.
            for (const bool forward : {true, true, false, true})
                EXPECT_TRUE(guard.defer_photo_step(forward));
            guard.end(vel::operation::save_before_next_photo);
            // Begun again with the same counters, now after the photo load. That load has run
            // throughout, so the guard was never idle and has handed nothing over yet.
            guard.begin(vel::operation::folder_save, [&] { ++run_stops; });
            guard.begin(vel::operation::newcomer_queue, [&] { ++queue_stops; });
        }
        if (row.close)
        {
            EXPECT_TRUE(guard.defer_close());
            EXPECT_TRUE(guard.close_deferred());
            EXPECT_TRUE(guard.close_waiting());
            // Unlike a refusal, this line names the operation begun earliest: the load where the
            // other two were begun again, otherwise the folder-wide save.
            EXPECT_TRUE(capture.contains(row.steps ? "The window closes once a photo load has stopped."
                                                   : "The window closes once the folder-wide save has stopped."));
        }
        if (row.quit)
        {
            EXPECT_TRUE(guard.defer_quit());
            EXPECT_TRUE(guard.quit_deferred());
        }
        // A quit alone asks nothing to stop, so its rows expect zero. With steps and a close the
        // count is still one, because the first save had ended before the close came.
        EXPECT_EQ(run_stops, row.close ? 1 : 0) << "a close asks every operation to stop";
        EXPECT_EQ(queue_stops, row.close ? 1 : 0);

        // Ended in another order than begun; only the count reaching zero matters, not which
        // operation is last.
        guard.end(vel::operation::photo_load);
        guard.end(vel::operation::folder_save);
        EXPECT_TRUE(recorder.followed.empty()) << "an operation still runs";
        guard.end(vel::operation::newcomer_queue);
        EXPECT_EQ(recorder.followed, row.followed);
        EXPECT_FALSE(guard.close_deferred());
        EXPECT_FALSE(guard.quit_deferred());
        if (row.steps && !row.close && !row.quit)
        {
            // The step follow-up came once for all four presses; the receiver is to take them one
            // by one.
            EXPECT_EQ(guard.owed_photo_steps(), 4);
            // Steps still owed: a press now goes after them.
            EXPECT_TRUE(guard.defer_photo_step(false));
            std::vector<bool> taken;
            // The loop tests the optional, not the direction in it, so a step back (false) is
            // taken like the others and only an empty queue ends it.
            while (const std::optional<bool> forward = guard.take_owed_photo_step())
                taken.push_back(*forward);
            EXPECT_EQ(taken, std::vector<bool>({true, true, false, true, false}));
        }
        EXPECT_EQ(guard.owed_photo_steps(), 0) << "a closing window takes no more steps";
        // With nothing owed and nothing running, a press runs at once again, as at the start.
        EXPECT_FALSE(guard.defer_photo_step(true));

        // What followed is not owed again.
        recorder.followed.clear();
        // A second round that owes nothing: its end must not call the callback again.
        guard.begin(vel::operation::photo_save);
        guard.end(vel::operation::photo_save);
        EXPECT_TRUE(recorder.followed.empty());
    }
}
}  // namespace
