/*
 * Holds one process-wide clock that callers swap whole and read as a completed copy.
 */
#include "src/document/document_wait_clock.h"

#include <utility>

#include <QElapsedTimer>

namespace vel
{
namespace
{
document_wait_clock installed_clock;

qint64 steady_now_ms()
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock.elapsed();
}
}  // namespace

document_wait_clock set_document_wait_clock(document_wait_clock clock)
{
    std::swap(installed_clock, clock);
    return clock;
}

document_wait_clock installed_document_wait_clock()
{
    document_wait_clock clock = installed_clock;
    // Only the copy is filled in, so a later swap still returns the empty now_ms as installed.
    if (!clock.now_ms)
        clock.now_ms = steady_now_ms;
    return clock;
}
}  // namespace vel
