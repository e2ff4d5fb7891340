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
// once. The window stays live meanwhile, so its owner guards against requests
// made during the wait (running() says whether one is on) and ends the wait
// when the window closes or the application quits.
class file_size_wait
{
public:
    // False when end() cut the wait short or a wait of this object was
    // already running (the nested request is refused); true otherwise. A
    // file seen (seen_before) with the size and time it has now, at least
    // one check interval ago, is not waited for.
    bool run(const QString& path, int max_growth_ms = 60000, const seen_file* seen_before = nullptr);
    // Ends a running wait at the next turn of its event loop.
    void end();
    bool running() const { return loop != nullptr; }

private:
    QEventLoop* loop = nullptr;
    bool ended = false;
};

// A wait of its own, for callers that need no control over it.
bool wait_until_file_stops_growing(const QString& path, int max_growth_ms = 60000);
}  // namespace vel
