// The later rooms of a window adapter: reached once handed over, and a reach
// before that stops with the adapter's name.
#include <gtest/gtest.h>

#include <QString>

#include "src/window/handed_rooms.h"

namespace
{
struct two_rooms
{
    int& counter;
    QString& label;
};

TEST(HandedRooms, ReachesTheRoomsHandedOver)
{
    int counter = 1;
    QString label;
    vel::handed_rooms<two_rooms> later("counting_hosting");
    EXPECT_FALSE(later.handed());

    later.follow_with({counter, label});
    ASSERT_TRUE(later.handed());
    // The rooms are the caller's: a write through them lands there.
    later->counter += 2;
    later->label = QStringLiteral("seen");
    EXPECT_EQ(counter, 3);
    EXPECT_EQ(label, QStringLiteral("seen"));

    const vel::handed_rooms<two_rooms>& read = later;
    EXPECT_EQ(&read->counter, &counter);
}

TEST(HandedRoomsDeathTest, AReachBeforeTheHandOverStopsNamingTheAdapter)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            vel::handed_rooms<two_rooms> later("counting_hosting");
            later->counter = 1;
        },
        "counting_hosting was used before the window handed it its later rooms");
}
}  // namespace
