/*
 * Stateless arithmetic and choices: calc_ai_mask settles the quality before placing the mask
 * request, then converts each progress signal here.
 */
#include "src/pipeline/ai_request_choices.h"

#include <algorithm>

namespace vel
{
bool ai_hd_mode(bool hd_available, bool toggle_allowed, bool use_hd_setting)
{
    if (!hd_available)
        return false;
    return toggle_allowed ? use_hd_setting : true;
}

int ai_progress_value(ai_phase phase, bool shadow_follows, int steps_done, int steps_total)
{
    // The clamp keeps a count outside 0..steps_total from leaving the bar's range.
    const float percent = steps_total > 0 ? std::clamp(float(steps_done) / float(steps_total), 0.0f, 1.0f) * 100.0f : 0.0f;
    // Truncated, not rounded: 3 of 4 steps give 87.5, shown as 87.
    if (phase == ai_phase::shadow)
        return static_cast<int>(percent * 0.5f + 50.0f);
    return static_cast<int>(shadow_follows ? percent * 0.5f : percent);
}
}  // namespace vel
