// A panel's values bound to the brush state record under their record
// names, for a record read back (a photo's edit value is named by its
// member of photo_edits, whose row gives the record's name): each sets the
// editing state, which the panel's controls show (the record itself reads
// the editing state). A name is bound once; a panel not built yet is left
// for a later call.
#pragma once

#include <functional>

#include "src/document/recorded_edit_fields.h"

namespace vel
{
class side_file_keeper;

// Binds name unless the keeper has it bound already.
void bind_brush_value_once(side_file_keeper& brushes, const char* name, std::function<void(double value)> apply);
void bind_brush_value_once(side_file_keeper& brushes, const edit_member& member,
                           std::function<void(double value)> apply);
}  // namespace vel
