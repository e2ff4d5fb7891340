// The memory one photo's step of a folder run takes at its peak, weighed
// against what is available (the machine's figure, lowered to the memory
// control group's room) before the step's large allocations: when the next
// photo is loaded (its work goes with the load's budget, so a photo whose
// step does not fit is refused before it is decoded) and, for the photo
// loaded before the run began, before its AI request and composition.
#pragma once

#include <cstdint>

#include <QSize>
#include <QString>

#include "toolkit/image/memory_budget.h"

namespace vel
{
class mask_pipeline;
struct output_context;

// Bytes per photo pixel that the AI mask and shadow requests of a loaded
// photo allocate at their peak, and that the composition and writing of its
// output allocate with the AI planes held (run_memory.cpp lists them); a
// step's peak after the load is the larger.
constexpr uint64_t ai_bytes_per_pixel_after_load = 24;
constexpr uint64_t saving_bytes_per_pixel_after_load = 24;
constexpr uint64_t step_bytes_per_pixel_after_load =
    ai_bytes_per_pixel_after_load > saving_bytes_per_pixel_after_load ? ai_bytes_per_pixel_after_load
                                                                      : saving_bytes_per_pixel_after_load;

// Bytes per photo pixel of what the pipeline holds besides the loaded photo
// (a turned working photo, the AI, working and offset planes, the images of
// the views), measured now, rounded up. 0 when no photo is loaded.
uint64_t held_copies_per_pixel(const mask_pipeline& pipeline);

// What the window keeps of a photo beside the pipeline (its thumbnail, the
// view's display copies), per photo pixel, rounded up: a quarter measured
// for a 6-megapixel photo.
constexpr uint64_t window_copies_per_pixel = 1;

// A folder run's work on a photo, for the load's budget: the copies a load
// makes (copies_per_pixel, measured on the photo before in the same run;
// 0: what a load weighs for any picture) and the step after the load, per
// pixel; the output canvas of a specific size and the background image as
// fixed bytes.
zev::picture_work folder_step_work(const output_context& output, uint64_t copies_per_pixel);

// The work of a run of AI requests over a folder on each photo, for the
// load's budget: the copies a load makes, as above, and the AI requests.
zev::picture_work ai_run_work(uint64_t copies_per_pixel);

// The bytes the step still allocates for a loaded photo of width x height.
uint64_t folder_step_bytes_after_load(const output_context& output, uint64_t width, uint64_t height);

// Why the loaded photo's step does not fit in available bytes; empty when it
// fits or the figure is unknown (0).
QString folder_step_refusal(const output_context& output, uint64_t width, uint64_t height, uint64_t available);
}  // namespace vel
