// The photo's edit values bound, from their rows (src/kinds/edit_field_rows.h),
// to the settings keys and the brush state record positions that keep them:
// a settings save writes each key from the editing state, a settings restore
// and a side file read back set the editing state from the stored value, taken
// as the row says (its taken column). The panels show the editing state; what
// a panel does besides when a stored value reaches it (a field that shows the
// value as handed, a setting the read-back writes, a turn applied), it hangs
// on the row here (after_taking).
#pragma once

#include <functional>
#include <limits>
#include <vector>

#include "src/document/recorded_edit_fields.h"

class QVariant;

namespace vel
{
class editing_state;
class settings_keeper;
class side_file_keeper;

// How a value handed back becomes the member (the rows' taken column).
enum class edit_taking
{
    as_is,
    inverted,
    fader,
    dial,
    dial_position,
};

// A row's taken column: how, and the range when the row has no key to give it.
struct edit_taken
{
    edit_taking how = edit_taking::as_is;
    double minimum = -std::numeric_limits<double>::infinity();
    double maximum = std::numeric_limits<double>::infinity();
};

// Where a value taken came from.
enum class taken_from
{
    settings,
    side_file,
};

class edit_value_binder
{
public:
    edit_value_binder(editing_state& editing, settings_keeper& settings, side_file_keeper& brushes)
        : editing(editing), settings(settings), brushes(brushes)
    {
    }
    edit_value_binder(const edit_value_binder&) = delete;
    edit_value_binder& operator=(const edit_value_binder&) = delete;

    // Binds every row's settings key that the restore of the control values
    // or the save reads (text-held values but the typed fields excepted:
    // their panel binds them), each radio's key of a row that radios show,
    // and every record position that a read-back applies by its phase.
    void bind();
    // then(handed) runs once a value handed from `from` changed member, with
    // the value as the row took it: in the member's units, inside the range
    // and before a fader's cut to a whole position (a dial's: the key's value).
    void after_taking(const edit_member& member, taken_from from, std::function<void(float handed)> then);

    // A row of the table, as the binder reads it.
    struct row;

private:
    // The value a settings key keeps, taken as the row says: a typed field's
    // as its text, another's as a number (take).
    void take_setting(const row& each, const QVariant& stored);
    // The value stored in `from` (the key's value, or the record's in its
    // units), taken as the row says.
    void take(const row& each, taken_from from, double stored);
    void taken(const row& each, taken_from from, float handed) const;
    // A radio's key read back: a tick picks its value.
    void take_radio(const row& each, double picks, const QVariant& stored);

    struct follower
    {
        edit_member member;
        taken_from from;
        std::function<void(float handed)> then;
    };

    editing_state& editing;
    settings_keeper& settings;
    side_file_keeper& brushes;
    std::vector<follower> followers;
};
}  // namespace vel
