// The window hears what its keepers and early adapters announce or ask
// where they call from: a stop's write runs on another thread while the
// window's own is held, and what it asks is answered before the call
// returns, as a call into the window was.
#include <thread>

#include <gtest/gtest.h>

#include "src/document/side_file_keeper.h"
#include "tests/window/window_fixture.h"
#include "tests/support/window_rooms.h"

namespace
{
class RoomWiring : public WindowTest
{
};

TEST_F(RoomWiring, AQuestionAskedOnAnotherThreadIsAnsweredThereBeforeItReturns)
{
    auto window = make_window();
    const vel::side_file_keeper::unattended_scope unattended(vel::rooms(*window).side_files);
    bool heard_unattended = false;
    // The window's thread turns no event loop meanwhile: only an answer
    // given on the asking thread arrives.
    std::thread asker([&] { emit vel::rooms(*window).pipeline_host.unattended_asked(heard_unattended); });
    asker.join();
    EXPECT_TRUE(heard_unattended);
}

// The pipeline composes for the view the window shows: it asks the window
// each time, in its snapshot of the controls and between updates alike.
TEST_F(RoomWiring, ThePipelineReadsTheViewTheWindowShows)
{
    auto window = make_window();
    for (const vel::view_mode mode : {vel::view_mode::mask, vel::view_mode::output, vel::view_mode::background,
                                      vel::view_mode::composite, vel::view_mode::photo})
    {
        vel::rooms(*window).viewing.view_mode = mode;
        EXPECT_EQ(static_cast<int>(vel::rooms(*window).pipeline.build_controls().view_mode), static_cast<int>(mode));
        EXPECT_EQ(static_cast<int>(vel::rooms(*window).pipeline_host.shown_view_mode()), static_cast<int>(mode));
    }
}
}  // namespace
