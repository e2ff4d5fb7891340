/*
 * Checks a process-wide store of values kept by name, with a separate store for each value type.
 * Values go in through static set, come out through get with a fallback, and leave through erase.
 * Because the stores outlive a single test, the tests use names of their own, and most erase what
 * they set.
 */
#include "toolkit/core/named_parameter.h"

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace
{
// The second call passes another fallback and must get that one back; a get that stored its
// fallback would return 3 again.
TEST(NamedParameter, GetNeverInsertsTheFallback)
{
    EXPECT_EQ(zev::named_parameter<int>::get("np_test_absent", 3), 3);
    EXPECT_EQ(zev::named_parameter<int>::get("np_test_absent", 9), 9);
}

TEST(NamedParameter, LastSetWinsAndEraseRestoresTheFallback)
{
    zev::named_parameter<bool>::set("np_test_auto", true);
    zev::named_parameter<bool>::set("np_test_auto", false);
    EXPECT_FALSE(zev::named_parameter<bool>::get("np_test_auto", true));
    zev::named_parameter<bool>::erase("np_test_auto");
    EXPECT_TRUE(zev::named_parameter<bool>::get("np_test_auto", true));
    // Erasing a name that was never set is allowed and changes nothing.
    zev::named_parameter<bool>::erase("np_test_never_set");
    EXPECT_FALSE(zev::named_parameter<bool>::get("np_test_never_set", false));
}

// The same name holds an int and a bool at once, and setting one leaves the other alone.
TEST(NamedParameter, TypesHaveSeparateStores)
{
    zev::named_parameter<int>::set("np_test_shared", 1);
    EXPECT_FALSE(zev::named_parameter<bool>::get("np_test_shared", false));
    zev::named_parameter<bool>::set("np_test_shared", true);
    EXPECT_EQ(zev::named_parameter<int>::get("np_test_shared", 0), 1);
    zev::named_parameter<int>::erase("np_test_shared");
    zev::named_parameter<bool>::erase("np_test_shared");
}

TEST(NamedParameter, EmptyNameIsOrdinary)
{
    zev::named_parameter<int>::set("", 5);
    EXPECT_EQ(zev::named_parameter<int>::get("", 0), 5);
    zev::named_parameter<int>::erase("");
    EXPECT_EQ(zev::named_parameter<int>::get("", 0), 0);
}

TEST(NamedParameter, SetIsSeenByEveryThread)
{
    // Writers and readers race on one name; every read sees a value some
    // writer stored or the fallback, never anything else.
    std::atomic<bool> bad{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [t, &bad]
            {
                for (int i = 0; i < 2000; ++i)
                {
                    // Thread t writes t * 10000 + i, so the values run from 0 to 31999. The
                    // fallback -1 counts as bad here, because this thread has just set the name
                    // and nobody erases it.
                    zev::named_parameter<int>::set("np_test_race", t * 10000 + i);
                    const int seen = zev::named_parameter<int>::get("np_test_race", -1);
                    if (seen < 0 || seen >= 40000)
                        bad = true;
                }
            });
    for (auto& thread : threads)
        thread.join();
    EXPECT_FALSE(bad);
    // The writing thread has ended before the read, so its value must be there and not the
    // fallback.
    std::thread([] { zev::named_parameter<int>::set("np_test_handoff", 77); }).join();
    EXPECT_EQ(zev::named_parameter<int>::get("np_test_handoff", 0), 77);
}
}  // namespace
