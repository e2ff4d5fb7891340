// The wait for a photo that is still arriving: it opens once it stops growing.
#pragma once

#include <QString>

#include "src/document/file_stamp.h"

class QEventLoop;

namespace vel
{
// Waits until a file stops growing, on a local event loop that a timer ends:
// each tick checks the size again, and the wait ends when the size did not
// grow since the last tick or after max_growth_ms of growth. Only regular
// files are waited for; folders, missing paths, FIFOs and devices return at
// once. Every look at the file is asked beside the window under the waiting
// routine, so a drive that stops answering ends the wait at its deadline.
// The window stays live meanwhile, so its owner guards against requests
// made during the wait (running() says whether one is on) and ends the wait
// when the window closes or the application quits.
class file_size_wait
{
public:
    // False when end() cut the wait short, a look at the file was not
    // answered in time or was cancelled, or a wait of this object was
    // already running (the nested request is refused); true otherwise. A
    // file seen (seen_before) with the size and time it has now, at least
    // one check interval ago, is not waited for.
    bool run(const QString& path, int max_growth_ms = 60000, const seen_file* seen_before = nullptr);
    // Ends a running wait at the next turn of its event loop (or once the
    // look in hand is answered).
    void end();
    bool running() const { return waiting; }
    // The last run ended because the drive did not answer a look by the
    // deadline: what the file is, is not known.
    bool unanswered() const { return look_unanswered; }

private:
    QEventLoop* loop = nullptr;
    bool waiting = false;
    bool ended = false;
    bool look_unanswered = false;
};

// A wait of its own, for callers that need no control over it.
bool wait_until_file_stops_growing(const QString& path, int max_growth_ms = 60000);
}  // namespace vel
