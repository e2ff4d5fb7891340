// The optimizer's histogram comes from the AI mask plane.
#include <gtest/gtest.h>

#include "tests/support/mask_panel_widgets.h"
#include "toolkit/widgets/black_white_point_optimizer.h"
#include "window_fixture.h"
#include "tests/support/window_rooms.h"

namespace
{
class OptimizerHistogram : public WindowTest
{
};

TEST_F(OptimizerHistogram, CountsTheAiMaskAndAnEmptyMaskClearsTheCurve)
{
    const auto window = make_window();

    // A quarter of the pixels at 0, the rest at 255: bin 255 - value holds the share.
    vel::plane quarter(8, 8, true);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            quarter.impl.data[y * 8 + x][0] = x < 2 ? 0 : 255;
    vel::rooms(*window).pipeline.document.read_ai_mask(std::move(quarter));

    // Before a mask panel has built its optimizer there is no curve to fill:
    // a mask to count reaches no optimizer and nothing breaks.
    {
        vel::mask_panel unbuilt(vel::rooms(*window).services_host, vel::rooms(*window).settings, vel::rooms(*window).editing, vel::rooms(*window).pipeline,
                                vel::rooms(*window).operations, vel::rooms(*window).ai, vel::rooms(*window).mask_host);
        unbuilt.show_optimizer_histogram(vel::rooms(*window).pipeline.document.ai_mask(),
                                         vel::rooms(*window).pipeline.document.ai_mask_changes());
    }

    const zev::black_white_point_optimizer& optimizer = mask_optimizer(*window);
    vel::rooms(*window).mask.show_ai_mask_histogram();
    const auto& bins = optimizer.histogram.bins;
    EXPECT_GT(bins[255], 0.0f);
    EXPECT_GT(bins[0], bins[255]);
    for (int j = 1; j < 255; ++j)
        ASSERT_EQ(bins[j], 0.0f) << j;

    vel::rooms(*window).pipeline.document.read_ai_mask(vel::plane());
    vel::rooms(*window).mask.show_ai_mask_histogram();
    for (float share : bins)
        ASSERT_EQ(share, 0.0f);
}
}  // namespace

namespace
{
// A step asks for the histogram several times over one mask: the mask is
// counted again only when it changed (its count of changes) or was replaced.
TEST_F(OptimizerHistogram, AnUnchangedMaskIsNotCountedAgain)
{
    const auto window = make_window();
    const zev::black_white_point_optimizer& optimizer = mask_optimizer(*window);
    const auto& bins = optimizer.histogram.bins;
    const vel::plane& ai_mask = vel::rooms(*window).pipeline.document.ai_mask();
    const auto fill = [&ai_mask](uint8_t value) {
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                ai_mask.impl.data[y * 8 + x][0] = value;
    };

    vel::rooms(*window).pipeline.document.read_ai_mask(vel::plane(8, 8, true));
    fill(0);
    vel::rooms(*window).pipeline.document.read_ai_mask(vel::plane(ai_mask));
    vel::rooms(*window).mask.show_ai_mask_histogram();
    ASSERT_GT(bins[255], 0.0f);

    // Pixels written behind the count's back show that nothing was counted.
    fill(255);
    vel::rooms(*window).mask.show_ai_mask_histogram();
    vel::rooms(*window).mask.show_ai_mask_histogram();
    EXPECT_GT(bins[255], 0.0f) << "an unchanged mask was counted again";
    EXPECT_EQ(bins[0], 0.0f);

    vel::rooms(*window).pipeline.document.read_ai_mask(vel::plane(ai_mask));
    vel::rooms(*window).mask.show_ai_mask_histogram();
    EXPECT_GT(bins[0], 0.0f);
    EXPECT_EQ(bins[255], 0.0f);

    // Another plane in its place is counted, whatever the count says.
    vel::plane other(4, 4, true);
    for (int i = 0; i < 16; ++i)
        other.impl.data[i][0] = 0;
    vel::rooms(*window).mask.show_optimizer_histogram(other, vel::rooms(*window).pipeline.document.ai_mask_changes());
    EXPECT_GT(bins[255], 0.0f);
}
}  // namespace
