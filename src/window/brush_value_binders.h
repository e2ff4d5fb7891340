// The brush state record's values outside the photo's edit values, bound by
// the panel that shows them under their record names, for a record read
// back: each sets the editing state, which the panel's controls show (the
// record itself reads the editing state). A name is bound once; a panel not
// built yet is left for a later call. The edit values are bound from their
// rows (edit_value_binder.h).
#pragma once

#include <functional>

namespace vel
{
class side_file_keeper;

// Binds name unless the keeper has it bound already.
void bind_brush_value_once(side_file_keeper& brushes, const char* name, std::function<void(double value)> apply);
}  // namespace vel
