// The photo's edit values bound, from their rows (src/kinds/edit_field_rows.h),
// to the settings keys and the brush state record positions that keep them:
// a settings save writes each key from the editing state, a settings restore
// and a side file read back set the editing state from the stored value, taken
// as the row says (its taken column). A key its control's handler writes (the
// key's writers) is written from the editing state whenever the value
// changes, whoever changed it, but for a change the settings restore itself
// made or a panel keeps from its key (keep_setting_while: "Shrink Mask" read
// back from a side file), and when the user's hand sets it unchanged
// (write_key_by_hand); a
// key restored where it is used is read when the binder binds. No
// panel names an edit value's key but the lookup table's intensity, which
// its panel writes (its dial's turn, which may come when the step that read
// a side file ends). The panels show the editing state; what a panel does
// besides when a stored value reaches it (a field that shows the value as
// handed, a turn applied), it hangs on the row here (after_taking).
#pragma once

#include <functional>
#include <limits>
#include <utility>
#include <vector>

#include <QMetaObject>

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
    as_shown,
    chosen,
};

// A row's taken column: how, and the range when the row has no key to give it.
struct edit_taken
{
    edit_taking how = edit_taking::as_is;
    double minimum = -std::numeric_limits<double>::infinity();
    double maximum = std::numeric_limits<double>::infinity();
};

// The range its row gives an edit value (its own, or its key's), inclusive:
// in the member's units, but for a dial position's (the key's units). A row
// without one is unbounded.
std::pair<double, double> edit_range(const edit_member& member);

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
    ~edit_value_binder();
    edit_value_binder(const edit_value_binder&) = delete;
    edit_value_binder& operator=(const edit_value_binder&) = delete;

    // Binds every row's settings key that the restore of the control values
    // or the save reads (numbers, switches, the background kind and typed
    // numbers: the other text-held values are bound by the panels that show
    // them), each radio's key of a row that radios show, and every record
    // position that a read-back applies by its phase, and takes the values
    // of the keys restored where they are used: before the panels are built,
    // which then show them.
    void bind();
    // From now on (the panels built, with the values they start at), writes
    // the handlers' keys at each change (handler_keys_written).
    void write_keys_at_changes();
    // While held() is true, a change of the member writes no key, and the
    // settings' save leaves its key as it is stored: the values the partner
    // sets for its run, or a save sets while it composes, "Shrink Mask" as a
    // photo's side file records it, are not the user's settings.
    void keep_setting_while(const edit_member& member, std::function<bool()> held);
    // The rows whose key the binder writes at each change of the value.
    static std::vector<edit_member> handler_keys_written();
    // The user's hand at the member's control (a number typed) writes its
    // key now, also when the value is the one held: a key not stored yet,
    // or holding what the control shows of it a little off, then holds what
    // the user gave. A row whose key the binder does not write at changes,
    // or a key kept, writes nothing.
    void write_key_by_hand(const edit_member& member);
    // then(handed) runs once a value handed from `from` changed member, with
    // the value as the row took it: in the member's units, inside the range
    // and before a fader's cut to a whole position (a dial's: the key's value).
    void after_taking(const edit_member& member, taken_from from, std::function<void(float handed)> then);
    // A value its row takes as chosen, read back from a side file, is handed
    // to choose (the panel that shows it, once built), which sets the editing
    // state or keeps the value held; a background kind is handed as its
    // stored integer.
    void choose_with(const edit_member& member, std::function<void(double handed)> choose);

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
    // Writes the handlers' keys of the values changed since the last call.
    void write_changed_keys();
    // Writes the row's key from the editing state as it is now.
    void write_key(const row& each);
    // Whether a keep_setting_while holds the row's key now.
    bool kept(const row& each) const;

    struct follower
    {
        edit_member member;
        taken_from from;
        std::function<void(float handed)> then;
    };

    struct chooser
    {
        edit_member member;
        std::function<void(double handed)> choose;
    };

    struct keeping
    {
        edit_member member;
        std::function<bool()> held;
    };

    editing_state& editing;
    settings_keeper& settings;
    side_file_keeper& brushes;
    std::vector<follower> followers;
    std::vector<chooser> choosers;
    std::vector<keeping> keepings;
    // The values as the handlers' keys were last written from (or restored).
    photo_edits written;
    // Set while a key's stored value is taken: it is in the store already.
    bool taking_setting = false;
    QMetaObject::Connection change_watch;
};
}  // namespace vel
