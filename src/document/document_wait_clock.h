// The clock the document flow's waits for arriving files read.
#pragma once

#include <functional>

#include <QtGlobal>

namespace vel
{
// The clock of the file-size wait: a monotonic time in milliseconds and the
// interval of the timer that checks the size again. Tests install a clock of
// their own so that no wait takes wall-clock time; an empty now_ms stands for
// the steady clock. Returns the clock installed before.
struct document_wait_clock
{
    std::function<qint64()> now_ms;
    int check_interval_ms = 100;
};
document_wait_clock set_document_wait_clock(document_wait_clock clock);

// The clock installed now, its now_ms the steady clock's when none was given.
document_wait_clock installed_document_wait_clock();
}  // namespace vel
