// Input from outside held back while the GUI thread is in the middle of
// something that must not be interleaved with it. The waits that turn the
// event loop (for a picture, for work beside the window, for a service's
// answer) go through wait_event_flags: while a hold lives they leave the
// user's input (mouse, keys, a window's close) in its queue, and the owner of
// a command channel asks input_held() before it runs a command. What waited
// is handed on in its order once the last hold has gone. A box that asks the
// user a question runs its own loop and still takes its answer.
#pragma once

#include <QEventLoop>

namespace zev
{
class input_hold
{
public:
    input_hold();
    // The last hold wakes the event loop, so that its next turn hands on
    // the input held back at once, not with the next event that comes.
    ~input_hold();
    input_hold(const input_hold&) = delete;
    input_hold& operator=(const input_hold&) = delete;
};

// A hold lives (GUI thread).
bool input_held();

// The flags of one turn of the event loop in a wait: `usual` while no hold
// lives, without the user's input while one does.
QEventLoop::ProcessEventsFlags wait_event_flags(QEventLoop::ProcessEventsFlags usual = QEventLoop::AllEvents);
}  // namespace zev
