// The HD choice and the AI progress values.
#include <gtest/gtest.h>

#include "src/pipeline/ai_request_choices.h"

namespace
{
TEST(AiRequestChoices, HdModeTable)
{
    struct row
    {
        bool available, toggle_allowed, setting, expected;
    };
    // The rows follow available && (setting || !toggle_allowed): without the service's HD the
    // result is false, and where the user may not toggle, the setting is ignored and HD is on.
    const row rows[] = {
        {false, false, false, false}, {false, true, true, false}, {false, false, true, false},
        {true, false, false, true},   {true, false, true, true},  {true, true, true, true},
        {true, true, false, false},
    };
    for (const row& r : rows)
        EXPECT_EQ(vel::ai_hd_mode(r.available, r.toggle_allowed, r.setting), r.expected)
            << r.available << r.toggle_allowed << r.setting;
}

TEST(AiRequestChoices, ProgressValues)
{
    using vel::ai_phase;
    struct row
    {
        ai_phase phase;
        bool shadow_follows;
        int done, total, expected;
    };
    // With a shadow to follow, the mask fills 0 to 50 and the shadow 50 to 100: 1 of 3 gives 50 /
    // 3, cut to 16, and 1 of 2 gives 50 + 25 = 75. A total of 0 gives 0 instead of a division, and
    // 9 of 3 is held at 100.
    const row rows[] = {
        {ai_phase::mask, true, 0, 4, 0},      {ai_phase::mask, true, 4, 4, 50},
        {ai_phase::mask, true, 1, 3, 16},     {ai_phase::mask, false, 1, 3, 33},
        {ai_phase::mask, false, 4, 4, 100},   {ai_phase::shadow, true, 0, 2, 50},
        {ai_phase::shadow, true, 1, 2, 75},   {ai_phase::shadow, true, 2, 2, 100},
        {ai_phase::mask, false, 3, 0, 0},     {ai_phase::mask, false, 9, 3, 100},
    };
    for (const row& r : rows)
        EXPECT_EQ(vel::ai_progress_value(r.phase, r.shadow_follows, r.done, r.total), r.expected)
            << r.done << "/" << r.total;
}
}  // namespace
