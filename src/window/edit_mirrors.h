// The panels' side of the photo's edit values. The editing state is the
// source: a widget shows its value (show_*, bind_tick) and writes it on the
// user's hand only (bind_tick's click; a panel's own fader reports, typed
// texts and dial turns), and follow_edit runs what a change of a value asks
// for, whoever made it (a click, a settings restore, a side file read back).
#pragma once

#include <optional>

#include <QString>

#include "src/pipeline/editing_state.h"
#include "src/pipeline/photo_edits.h"

class QAbstractButton;
class QAbstractSlider;
class QLineEdit;

namespace vel
{
class editing_state;

// For a value a keeper sets in the editing state: the widget shows it at
// every change of the editing state where it differs, through its own
// setter.
void show_tick(QAbstractButton* box, editing_state& editing, bool photo_edits::*value, bool inverted = false);
void show_text(QLineEdit* field, editing_state& editing, QString photo_edits::*value);
// A fader's or a dial's position, set without the value report a fader
// makes when it is handed a value (its valueChanged signal still comes).
void show_position(QAbstractSlider* slider, editing_state& editing, int photo_edits::*value);

// ---- the editing state as the source ----
// A number field: it shows the number the editing state holds wherever its
// own text reads as another (a number being typed stays as typed, "007"),
// and writes the number its text reads as on the user's typing only. A
// field of whole numbers holds none for a text that is none (""); a field
// that takes any text holds it with the number in it (typed_number.h).
void bind_field(QLineEdit* field, editing_state& editing, std::optional<int> photo_edits::*value);
void bind_field(QLineEdit* field, editing_state& editing, typed_number photo_edits::*value);

// A check box or checkable button shows the value (or, inverted, its
// absence) from now on, and writes it on the user's click only: a tick set
// by code changes nothing but the box, until the state moves it back.
void bind_tick(QAbstractButton* box, editing_state& editing, bool photo_edits::*value, bool inverted = false);

// act(value) at every change of one edit value, whoever made it: a user's
// click written above, a restore or a reset. The widget that shows the value
// already shows it when act runs, if it was bound before act was.
template <typename T, typename Act>
void follow_edit(editing_state& editing, T photo_edits::*value, QObject* context, Act act)
{
    QObject::connect(&editing, &editing_state::edits_changed, context,
                     [&editing, value, act, last = editing.edits().*value]() mutable {
                         if (editing.edits().*value == last)
                             return;
                         last = editing.edits().*value;
                         act(last);
                     });
}
}  // namespace vel
