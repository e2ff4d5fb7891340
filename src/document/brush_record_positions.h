// One vector's positions in the brush state record, included by
// brush_record.h once per vector inside that vector's namespace, with
// VELTRIM_OTHER_POSITIONS(form) listing the positions no edit value holds
// and this vector's VELTRIM_POSITION_IN_ expanding to VELTRIM_FORM(name,
// index). Not a header of its own: no include guard on purpose.

#define VELTRIM_FORM(name, index) name = index,
enum : int
{
    VELTRIM_OTHER_POSITIONS(VELTRIM_FORM)
#include "src/kinds/edit_field_rows.h"
};
#undef VELTRIM_FORM

#define VELTRIM_FORM(name, index) name,
constexpr int positions[] = {
    VELTRIM_OTHER_POSITIONS(VELTRIM_FORM)
#include "src/kinds/edit_field_rows.h"
};
#undef VELTRIM_FORM

#undef VELTRIM_OTHER_POSITIONS
constexpr int count = static_cast<int>(std::size(positions));
static_assert(record_layout::fill_their_vector(positions), "a vector's positions must be 0 to count - 1, each once");
