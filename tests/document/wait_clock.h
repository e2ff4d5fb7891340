// A clock for the file-size wait that takes no wall-clock time: its check
// timer fires at every turn of the event loop, and every reading of the clock
// is 100 ms later than the one before. The hook runs at each check before the
// size is read, with the check's number (1 for the first).
#pragma once

#include <functional>
#include <memory>

#include "src/document/document_wait_clock.h"

inline vel::document_wait_clock ticking_wait_clock(std::function<void(int check)> hook = {})
{
    auto readings = std::make_shared<int>(-1);
    vel::document_wait_clock clock;
    clock.check_interval_ms = 0;
    clock.now_ms = [readings, hook] {
        ++*readings;
        if (*readings > 0 && hook)
            hook(*readings);
        return qint64(*readings) * 100;
    };
    return clock;
}
