/*
 * Drags real, shown faders with the shared drag helper and checks that they stop close enough to
 * the requested value. A table gives the faders to build and their targets. The loop builds a
 * fader, drags it, then asks the style for groove and handle to work out how much value one pixel
 * covers.
 */
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include <QApplication>
#include <QStyle>
#include <QStyleOptionSlider>

#include <gtest/gtest.h>

#include "tests/support/fader_drag.h"
#include "toolkit/widgets/fader.h"

namespace
{
// A fader of each drawn kind, shown as a user sees it, over ranges as the
// panels use them.
struct drag_case
{
    const char* name;
    // Called once per target, so a drag starts from the constructor's value and not from where the
    // previous drag ended.
    std::function<std::unique_ptr<zev::fader>()> make;
    std::vector<int> targets;
};

TEST(FaderDrag, TheDragHelperLandsWhereItIsAskedAsNearAsThePixelsCome)
{
    const std::vector<drag_case> cases = {
        {"small 10 to 1000", [] { return std::make_unique<zev::fader_small>(10, 1000, 100, false); },
         {10, 50, 250, 500, 1000}},
        {"medium 0 to 100", [] { return std::make_unique<zev::fader_medium>(0, 100, 50, false); }, {0, 4, 30, 77, 100}},
        {"normal 0 to 100", [] { return std::make_unique<zev::fader_normal>(0, 100, 88, false, false); },
         {0, 12, 53, 60, 100}},
        {"normal 0 to 3000", [] { return std::make_unique<zev::fader_normal>(0, 3000, 0, false, true); },
         {400, 900, 1200, 1950, 2400}},
    };
    for (const drag_case& test : cases)
        for (const int target : test.targets)
        {
            SCOPED_TRACE(std::string(test.name) + " to " + std::to_string(target));
            const std::unique_ptr<zev::fader> fader = test.make();
            fader->show();
            QApplication::processEvents();
            test_support::drag_fader(*fader, target);
            const QStyleOptionSlider option = test_support::fader_option(*fader);
            const QRect groove =
                fader->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, fader.get());
            const QRect handle =
                fader->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, fader.get());
            // The handle can travel the groove's width less its own, and max keeps the divisor
            // above zero. With a range of 3000 and 200 pixels of travel, one pixel is worth 15, so
            // the check below allows ceil(7.5) = 8 either way.
            const double per_pixel =
                double(fader->maximum() - fader->minimum()) / std::max(1, groove.width() - handle.width());
            EXPECT_LE(std::abs(fader->value() - target), std::ceil(per_pixel / 2)) << fader->value();
        }
}
}  // namespace
