// Real edits for tests that need a photo with unsaved edits, made through
// the owners that count them, as the user's own edits are.
#pragma once

#include <QPoint>

#include "src/pipeline/editing_state.h"
#include "src/pipeline/mask_pipeline.h"

namespace test_support
{
// A stroke on the brush plane, through the document: one pixel painted over
// with the value it holds, so the planes stay as they were yet are an
// unsaved edit (nothing compares pixels).
inline void paint_brush_pixel(vel::mask_pipeline& pipeline)
{
    vel::photo_document::brush_painting paint(pipeline.document);
    vel::plane& brush = paint.plane();
    if (!brush.empty() && brush.width() > 0 && brush.height() > 0)
    {
        const auto held = brush.row(0)[0][0];
        brush.row(0)[0][0] = held;
    }
}

// A stroke as the view paints one: the brush plane changed through the
// document, an unsaved edit once paint returns.
template <typename Paint>
void paint_brush(vel::mask_pipeline& pipeline, Paint paint)
{
    vel::photo_document::brush_painting stroke(pipeline.document);
    paint(stroke.plane());
}

// A control value the side file keeps (the photo's shift over the
// background) changed and set back: the values are as they were, yet
// changed since the side file held them.
inline void shift_photo_and_back(vel::editing_state& editing)
{
    const QPoint shift = editing.photo_shift();
    editing.set_photo_shift(shift + QPoint(1, 0));
    editing.set_photo_shift(shift);
}
}  // namespace test_support
