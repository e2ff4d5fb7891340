// The panels' side of the photo's edit values: each call keeps one value of
// the editing state equal to what a widget shows, writing it at once and at
// every change the widget reports, whether a hand or a setter (a settings
// restore, a side-file load, a reset) made it. Made before the widget's own
// handlers are connected, so that a handler that updates the images finds
// the value already in the editing state.
#pragma once

#include <QString>

#include "src/pipeline/photo_edits.h"

class QAbstractButton;
class QAbstractSlider;
class QLineEdit;

namespace vel
{
class editing_state;

// A check box or checkable button: its tick (or, inverted, its absence).
void mirror_tick(QAbstractButton* box, editing_state& editing, bool photo_edits::*value, bool inverted = false);
// A line edit's text, also while it is typed.
void mirror_text(QLineEdit* field, editing_state& editing, QString photo_edits::*value);
// A fader's or a dial's position.
void mirror_position(QAbstractSlider* slider, editing_state& editing, int photo_edits::*value);

// The other way, for a value a keeper sets in the editing state: the widget
// shows it at every change of the editing state where it differs, through
// its own setter, so that the widget's handlers run as for a hand's change
// (once: the mirror then finds the value already there).
void show_tick(QAbstractButton* box, editing_state& editing, bool photo_edits::*value, bool inverted = false);
void show_text(QLineEdit* field, editing_state& editing, QString photo_edits::*value);
// A fader's or a dial's position, set without the value report a fader
// makes when it is handed a value (its valueChanged signal still comes).
void show_position(QAbstractSlider* slider, editing_state& editing, int photo_edits::*value);
}  // namespace vel
