#include "src/pipeline/photo_edits.h"

#include "src/pipeline/pipeline_controls.h"

void vel::fill_controls(const photo_edits& edits, pipeline_controls& controls)
{
#define VELTRIM_EDIT_FIELD(type, member, initial, key, record, control, kept, ...) \
    {                                                                    \
        [[maybe_unused]] const type& value = edits.member;               \
        control                                                          \
    }
#define VELTRIM_READ_AS(target, ...) controls.target = __VA_ARGS__;
#define VELTRIM_UNREAD
#include "src/kinds/edit_field_rows.h"
#undef VELTRIM_UNREAD
#undef VELTRIM_READ_AS
#undef VELTRIM_EDIT_FIELD
}
