/*
 * Turns the row list into assignments: each row expands to a block that binds its edit value and
 * hands an assignment to the row's control macro.
 */
#include "src/pipeline/photo_edits.h"

#include "src/pipeline/pipeline_controls.h"

void vel::fill_controls(const photo_edits& edits, pipeline_controls& controls)
{
#define VELTRIM_EDIT_FIELD(type, member, initial, key, record, control, kept, ...) \
    {                                                                    \
        [[maybe_unused]] const type& value = edits.member;               \
        control(controls.output.member = value;)                         \
    }
#define VELTRIM_OUTPUT_READS(made) made
#define VELTRIM_NOT_FOR_OUTPUT(...)
// The trailing macro name swallows the output assignment that the row block passes next.
#define VELTRIM_READ_AS(target, target_type, ...) controls.target = __VA_ARGS__; VELTRIM_NOT_FOR_OUTPUT
#define VELTRIM_UNREAD VELTRIM_NOT_FOR_OUTPUT
#include "src/kinds/edit_field_rows.h"
#undef VELTRIM_UNREAD
#undef VELTRIM_READ_AS
#undef VELTRIM_NOT_FOR_OUTPUT
#undef VELTRIM_OUTPUT_READS
#undef VELTRIM_EDIT_FIELD
}
