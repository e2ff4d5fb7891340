// The small decisions of the AI mask and shadow requests: which mask quality
// to ask for, and what the AI progress bar shows while a request runs.
#pragma once

namespace vel
{
// Whether the mask request asks for the HD mask: never when the service
// offers none; otherwise the user's setting when the configuration lets the
// user choose, else always.
bool ai_hd_mode(bool hd_available, bool toggle_allowed, bool use_hd_setting);

enum class ai_phase
{
    mask,
    shadow,
};

// The progress bar's value for steps_done of steps_total: the mask fills
// 0..50 when a shadow follows (else 0..100), the shadow 50..100. A total of
// 0 or less counts as no progress.
int ai_progress_value(ai_phase phase, bool shadow_follows, int steps_done, int steps_total);
}  // namespace vel
