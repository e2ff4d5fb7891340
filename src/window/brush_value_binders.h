// A panel's controls bound to the values of the brush state record under
// their record names, for a record read back (a photo's edit value is named
// by its member of photo_edits, whose row gives the record's name): each sets its control, whose
// change writes the editing state (the record itself reads the editing
// state). A name is bound once; a control not built yet is left for a later
// call.
#pragma once

#include <functional>

#include "src/document/recorded_edit_fields.h"

class QAbstractButton;
class QLineEdit;

namespace zev
{
class fader;
}  // namespace zev

namespace vel
{
class side_file_keeper;

// Binds name unless the keeper has it bound already.
void bind_brush_value_once(side_file_keeper& brushes, const char* name, std::function<void(double value)> apply);
void bind_brush_value_once(side_file_keeper& brushes, const edit_member& member,
                           std::function<void(double value)> apply);
// A fader's value, set with its handler.
void bind_brush_fader(side_file_keeper& brushes, const edit_member& member, zev::fader* fader);
// A fader's whole position, set without its handler, its field (if any)
// showing the number.
void bind_brush_fader_position(side_file_keeper& brushes, const edit_member& member, zev::fader* fader, QLineEdit* field);
}  // namespace vel
