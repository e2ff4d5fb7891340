// Planes a test sets up changed in place: the document's plane copied,
// changed and read back, as a side file's planes are read (no edit).
#pragma once

#include <utility>

#include "src/pipeline/mask_pipeline.h"

namespace test_support
{
template <typename Change>
void change_ai_mask(vel::mask_pipeline& pipeline, Change change)
{
    vel::plane mask = pipeline.document.ai_mask();
    change(mask);
    pipeline.document.read_ai_mask(std::move(mask));
}

template <typename Change>
void change_brush(vel::mask_pipeline& pipeline, Change change)
{
    vel::plane brush = pipeline.document.brush();
    change(brush);
    pipeline.document.read_brush(std::move(brush));
}

template <typename Change>
void change_ai_shadow(vel::mask_pipeline& pipeline, Change change)
{
    vel::plane shadow = pipeline.document.ai_shadow();
    change(shadow);
    pipeline.document.read_ai_shadow(std::move(shadow), pipeline.document.ai_shadow_rotation());
}
}  // namespace test_support
