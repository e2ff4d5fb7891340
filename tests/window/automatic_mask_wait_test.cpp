// The wait of an automatic mask asked for while the window was built: it is
// asked for once, from the event loop, only when the window is shown and the
// service takes orders, whichever comes last.
#include <QCoreApplication>

#include <gtest/gtest.h>

#include "src/window/automatic_mask_wait.h"

namespace
{
struct world
{
    bool shown = false;
    bool service_ready = false;
    int asked = 0;
};

vel::automatic_mask_wait::calls calls_of(world& w)
{
    vel::automatic_mask_wait::calls how;
    how.window_shown = [&w] { return w.shown; };
    how.service_ready = [&w] { return w.service_ready; };
    how.ask = [&w] { ++w.asked; };
    return how;
}

TEST(AutomaticMaskWait, AsksOnceWhenTheWindowIsShownAndTheServiceTakesOrders)
{
    struct row
    {
        const char* name;
        bool service_first;  // the service is ready before the window shows
    };
    for (const row r : {row{"window shown first", false}, row{"service ready first", true}})
    {
        SCOPED_TRACE(r.name);
        world w;
        vel::automatic_mask_wait wait(calls_of(w));
        wait.readiness_changed();
        QCoreApplication::processEvents();
        EXPECT_FALSE(wait.holds());
        EXPECT_EQ(w.asked, 0) << "nothing held, nothing asked";

        wait.hold();
        QCoreApplication::processEvents();
        EXPECT_EQ(w.asked, 0);
        (r.service_first ? w.service_ready : w.shown) = true;
        wait.readiness_changed();
        QCoreApplication::processEvents();
        EXPECT_EQ(w.asked, 0) << "one of the two is not ready";
        EXPECT_TRUE(wait.holds());

        (r.service_first ? w.shown : w.service_ready) = true;
        wait.readiness_changed();
        wait.readiness_changed();
        EXPECT_EQ(w.asked, 0) << "not from inside the signal that said so";
        QCoreApplication::processEvents();
        EXPECT_EQ(w.asked, 1);
        EXPECT_FALSE(wait.holds());
        wait.readiness_changed();
        QCoreApplication::processEvents();
        EXPECT_EQ(w.asked, 1) << "asked once";
    }
}

TEST(AutomaticMaskWait, AServiceLostBeforeTheQueuedAskKeepsTheRequestHeld)
{
    world w;
    w.shown = true;
    w.service_ready = true;
    vel::automatic_mask_wait wait(calls_of(w));
    wait.hold();
    w.service_ready = false;
    QCoreApplication::processEvents();
    EXPECT_EQ(w.asked, 0);
    EXPECT_TRUE(wait.holds());
    w.service_ready = true;
    wait.readiness_changed();
    QCoreApplication::processEvents();
    EXPECT_EQ(w.asked, 1);
}
}  // namespace
