#include "src/window/stop_signals.h"

#include <csignal>
#include <vector>

#include <QtTest/QtTest>

#include <gtest/gtest.h>

namespace
{
// Each signal raised reaches the stop on the event loop, with its number;
// once the watcher is gone the previous handlers are back.
TEST(StopSignals, EachSignalReachesTheStopOnTheEventLoop)
{
    // The handler in place before the watcher: counts, so that the test
    // survives a signal that would otherwise end it.
    static volatile std::sig_atomic_t earlier = 0;
    struct sigaction counting = {};
    counting.sa_handler = [](int) { earlier = earlier + 1; };
    sigemptyset(&counting.sa_mask);
    struct sigaction before[3];
    for (int i = 0; i < 3; ++i)
        sigaction(vel::stop_signals::handled[i], &counting, &before[i]);

    std::vector<int> stops;
    {
        vel::stop_signals watcher([&stops](int signal) { stops.push_back(signal); });
        for (const int signal : {SIGTERM, SIGINT, SIGHUP})
        {
            std::raise(signal);
            EXPECT_TRUE(stops.empty() || stops.back() != signal) << "the stop waits for the event loop";
            const std::size_t seen = stops.size();
            EXPECT_TRUE(QTest::qWaitFor([&] { return stops.size() > seen; }, 10000)) << signal;
        }
    }
    EXPECT_EQ(stops, (std::vector<int>{SIGTERM, SIGINT, SIGHUP}));
    EXPECT_EQ(earlier, 0);

    std::raise(SIGHUP);
    EXPECT_EQ(earlier, 1) << "the earlier handler is back";
    for (int i = 0; i < 3; ++i)
        sigaction(vel::stop_signals::handled[i], &before[i], nullptr);
}
}  // namespace
