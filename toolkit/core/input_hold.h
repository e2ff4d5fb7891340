// Input from outside held back while the GUI thread is in the middle of
// something that must not be interleaved with it (values being restored).
// The owner of a command channel asks input_held() before it runs a
// command; the waits of such a stretch that turn the event loop leave the
// user's input in its queue (each says so where it turns it). When the last
// hold has gone the event loop is woken, so that what waited is handed on at
// once, in its order. Two waits let the user's input through all the same:
// a box that shows (a question, the "Opening" box of a long wait: modal,
// only the box takes it) and the wait for a service's answer, which can
// take minutes.
#pragma once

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
}  // namespace zev
