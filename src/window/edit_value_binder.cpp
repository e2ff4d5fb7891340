#include "src/window/edit_value_binder.h"

#include <algorithm>
#include <climits>
#include <limits>
#include <cmath>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include <QVariant>

#include "src/document/side_file_keeper.h"
#include "src/pipeline/editing_state.h"
#include "src/settings/settings_keeper.h"
#include "src/settings/settings_keys.h"
#include "toolkit/core/number_text.h"
#include "toolkit/core/scope.h"
#include "toolkit/widgets/fader.h"

// A radio that shows a row's value: its key keeps the radio's tick.
struct binder_radio
{
    int key;       // the key's place in the settings key table
    double picks;  // the value its tick picks, as a number
};

struct vel::edit_value_binder::row
{
    edit_member member;
    int key;                  // the row's place in the settings key table; -1 without a key
    std::vector<binder_radio> radios;  // the radios' keys of a value radios show
    const char* record_name;  // null when the record does not keep it
    record_units units;
    record_phase phase;
    edit_taken taken;
};

namespace
{
using binder_row = vel::edit_value_binder::row;
// The radios' values, as the rows name them.
using vel::output_size_mode;

const binder_row binder_rows[] = {
#define VELTRIM_KEYED(name, ...) vel::setting_rows::name, {}
#define VELTRIM_RADIO_KEYED(radios) -1, {radios}
#define VELTRIM_RADIO(name, default_value, restore_position, save_position, picks) \
    {vel::setting_rows::name, static_cast<double>(picks)},
#define VELTRIM_UNKEYED -1, {}
#define VELTRIM_RECORDED(vector, name, index, phase, units) \
    #name, vel::record_units::units, vel::record_phase::phase
#define VELTRIM_UNRECORDED nullptr, vel::record_units::as_is, vel::record_phase::points
#define VELTRIM_TAKEN(how, ...) vel::edit_taking::how, __VA_ARGS__
#define VELTRIM_EDIT_FIELD(type, member, initial, key, record, control, kept, ...) \
    {&vel::photo_edits::member, key, record, vel::edit_taken{__VA_ARGS__}},
#include "src/kinds/edit_field_rows.h"
#undef VELTRIM_EDIT_FIELD
#undef VELTRIM_TAKEN
#undef VELTRIM_UNRECORDED
#undef VELTRIM_RECORDED
#undef VELTRIM_UNKEYED
#undef VELTRIM_RADIO
#undef VELTRIM_RADIO_KEYED
#undef VELTRIM_KEYED
};

const vel::settings_key* binder_key_of(const binder_row& each)
{
    return each.key < 0 ? nullptr : &vel::settings_key_table()[each.key];
}

// The key its control's handler writes at each change. The lookup table's
// intensity is left to its panel: one read back from a side file is the
// dial's turn, and written, only when the step that read it ends.
bool binder_writes_at_change(const binder_row& each)
{
    const vel::settings_key* key = binder_key_of(each);
    return key != nullptr && (key->writers & vel::writer_control_handler) != 0 &&
           each.taken.how != vel::edit_taking::dial_position;
}

bool binder_same_value(const binder_row& each, const vel::photo_edits& one, const vel::photo_edits& other)
{
    return std::visit([&one, &other](auto member) { return one.*member == other.*member; }, each.member);
}

void binder_copy_value(const binder_row& each, const vel::photo_edits& from, vel::photo_edits& to)
{
    std::visit([&from, &to](auto member) { to.*member = from.*member; }, each.member);
}

// A number, a switch or a typed field; another text-held value is bound by
// the panel that shows it.
bool binder_takes(const binder_row& each)
{
    return std::holds_alternative<bool vel::photo_edits::*>(each.member) ||
           std::holds_alternative<int vel::photo_edits::*>(each.member) ||
           std::holds_alternative<float vel::photo_edits::*>(each.member) ||
           std::holds_alternative<double vel::photo_edits::*>(each.member) ||
           std::holds_alternative<vel::background_kind vel::photo_edits::*>(each.member) ||
           std::holds_alternative<vel::typed_number vel::photo_edits::*>(each.member);
}

// The row's range: its own, or its key's (a dial position's in the key's units).
std::pair<double, double> binder_range_of(const binder_row& each)
{
    if (std::isfinite(each.taken.minimum) || std::isfinite(each.taken.maximum) || binder_key_of(each) == nullptr)
        return {each.taken.minimum, each.taken.maximum};
    return {binder_key_of(each)->minimum, binder_key_of(each)->maximum};
}

int binder_whole_bound(double bound)
{
    return static_cast<int>(std::clamp(bound, double(INT_MIN), double(INT_MAX)));
}

// The member's value as a number (a switch 1 or 0, a choice its enumerator);
// none for a value held otherwise.
std::optional<double> binder_number_of(const binder_row& each, const vel::photo_edits& edits)
{
    return std::visit(
        [&edits](auto member) -> std::optional<double> {
            using value_type = std::decay_t<decltype(edits.*member)>;
            if constexpr (std::is_arithmetic_v<value_type> || std::is_enum_v<value_type>)
                return static_cast<double>(edits.*member);
            else
                return std::nullopt;
        },
        each.member);
}

// What the key keeps of the member's value.
QVariant binder_stored_form(const binder_row& each, const vel::photo_edits& edits)
{
    return std::visit(
        [&each, &edits](auto member) -> QVariant {
            using value_type = std::decay_t<decltype(edits.*member)>;
            const value_type& held = edits.*member;
            if constexpr (std::is_same_v<value_type, bool>)
                return QVariant(each.taken.how == vel::edit_taking::inverted ? !held : held);
            else if constexpr (std::is_same_v<value_type, vel::background_kind>)
                return QVariant(vel::stored_background_kind(held));
            else if constexpr (std::is_same_v<value_type, int>)
                return each.taken.how == vel::edit_taking::dial_position ? QVariant(held / 1000.0f) : QVariant(held);
            else if constexpr (std::is_same_v<value_type, float> || std::is_same_v<value_type, double>)
                return QVariant(held);
            else if constexpr (std::is_same_v<value_type, vel::typed_number>)
                return QVariant(held.text());
            else
                return QVariant();
        },
        each.member);
}
}  // namespace

std::pair<double, double> vel::edit_range(const edit_member& member)
{
    for (const binder_row& each : binder_rows)
        if (each.member == member)
            return binder_range_of(each);
    return {-std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
}

vel::edit_value_binder::~edit_value_binder()
{
    QObject::disconnect(change_watch);
}

std::vector<vel::edit_member> vel::edit_value_binder::handler_keys_written()
{
    std::vector<edit_member> members;
    for (const row& each : binder_rows)
        if (binder_takes(each) && binder_writes_at_change(each))
            members.push_back(each.member);
    return members;
}

void vel::edit_value_binder::keep_setting_while(const edit_member& member, std::function<bool()> held)
{
    keepings.push_back(keeping{member, std::move(held)});
}

void vel::edit_value_binder::write_changed_keys()
{
    const photo_edits& now = editing.edits();
    for (const row& each : binder_rows)
    {
        if (!binder_takes(each) || !binder_writes_at_change(each) || binder_same_value(each, written, now))
            continue;
        binder_copy_value(each, now, written);
        if (taking_setting || kept(each))
            continue;
        write_key(each);
    }
}

void vel::edit_value_binder::write_key(const row& each)
{
    const settings_key& key = *binder_key_of(each);
    // A double goes to the store as the number it is, whatever the key's
    // type: a float's own digits would be written otherwise.
    const QVariant stored = binder_stored_form(each, editing.edits());
    settings.store_setting(QString::fromLatin1(key.key),
                           stored.userType() == QMetaType::Double ? stored : settings_value_as(key, stored));
}

void vel::edit_value_binder::write_key_by_hand(const edit_member& member)
{
    if (taking_setting)
        return;
    for (const row& each : binder_rows)
        if (each.member == member && binder_takes(each) && binder_writes_at_change(each) && !kept(each))
        {
            binder_copy_value(each, editing.edits(), written);
            write_key(each);
        }
}

bool vel::edit_value_binder::kept(const row& each) const
{
    return std::any_of(keepings.begin(), keepings.end(),
                       [&each](const keeping& kept) { return kept.member == each.member && kept.held(); });
}

void vel::edit_value_binder::write_keys_at_changes()
{
    written = editing.edits();
    change_watch = QObject::connect(&editing, &editing_state::edits_changed, [this] { write_changed_keys(); });
}

void vel::edit_value_binder::bind()
{
    for (const row& each : binder_rows)
    {
        for (const binder_radio& radio : each.radios)
        {
            const settings_key& key = settings_key_table()[radio.key];
            const double picks = radio.picks;
            settings.bind_setting(
                QString::fromLatin1(key.key),
                [this, &each, &key, picks] {
                    return settings_value_as(key, QVariant(binder_number_of(each, editing.edits()) == picks));
                },
                [this, &each, picks](const QVariant& stored) { take_radio(each, picks, stored); });
        }
        if (!binder_takes(each))
            continue;
        const settings_key* key = binder_key_of(each);
        if (key != nullptr && (key->restore_position != 0 || key->save_position != 0))
            settings.bind_setting(
                QString::fromLatin1(key->key),
                [this, &each, key] {
                    // Nothing to write while the value is not the user's.
                    return kept(each) ? QVariant()
                                      : settings_value_as(*key, binder_stored_form(each, editing.edits()));
                },
                [this, &each](const QVariant& stored) { take_setting(each, stored); });
        // Read where it is used: the value is the panels' from the start.
        if (key != nullptr && key->restore == settings_restore::where_used)
            take_setting(each, read_setting(settings.settings, QString::fromLatin1(key->key)));
        // The optimizer's points go to it together (the keeper's own step).
        if (each.record_name != nullptr && each.phase != record_phase::points)
            brushes.bind_brush_value(QString::fromLatin1(each.record_name),
                                     [this, &each](double stored) { take(each, taken_from::side_file, stored); });
    }
}

void vel::edit_value_binder::after_taking(const edit_member& member, taken_from from,
                                          std::function<void(float handed)> then)
{
    followers.push_back(follower{member, from, std::move(then)});
}

void vel::edit_value_binder::choose_with(const edit_member& member, std::function<void(double handed)> choose)
{
    choosers.push_back(chooser{member, std::move(choose)});
}

void vel::edit_value_binder::taken(const row& each, taken_from from, float handed) const
{
    for (const follower& each_follower : followers)
        if (each_follower.member == each.member && each_follower.from == from)
            each_follower.then(handed);
}

void vel::edit_value_binder::take_setting(const row& each, const QVariant& stored)
{
    const bool taking_before = taking_setting;
    taking_setting = true;
    const zev::scope_exit taken_back([this, taking_before] { taking_setting = taking_before; });
    // A typed field's text comes back as it was typed (" 480", "1e2"): the
    // image update reads the number in it, and a save writes the text again.
    if (const auto member = std::get_if<typed_number photo_edits::*>(&each.member))
    {
        const editing_state::restoring restored(editing);
        editing.set_edit(*member, typed_number(stored.toString()));
        return;
    }
    take(each, taken_from::settings, stored.toDouble());
}

void vel::edit_value_binder::take(const row& each, taken_from from, double stored)
{
    // A value handed back is no change of the user's, nor is what follows it.
    const editing_state::restoring restored(editing);
    const auto [minimum, maximum] = binder_range_of(each);
    const edit_taking how = each.taken.how;
    if (const auto member = std::get_if<bool photo_edits::*>(&each.member))
    {
        const bool given = stored != 0;
        // The key keeps the switch's absence; the record keeps the switch.
        const bool to = how == edit_taking::inverted && from == taken_from::settings ? !given : given;
        if (editing.edits().**member == to)
            return;
        editing.set_edit(*member, to);
        taken(each, from, to ? 1.0f : 0.0f);
    }
    else if (const auto member = std::get_if<float photo_edits::*>(&each.member))
    {
        const float value = from == taken_from::side_file && each.units == record_units::thousandths
                                ? static_cast<float>(stored / 1000.0)
                                : static_cast<float>(stored);
        if (value == editing.edits().**member)
            return;
        // A dial takes only a value inside its range.
        if (how == edit_taking::dial && !(static_cast<float>(minimum) <= value && value <= static_cast<float>(maximum)))
            return;
        editing.set_edit(*member, value);
        taken(each, from, value);
    }
    else if (const auto member = std::get_if<double photo_edits::*>(&each.member))
    {
        // A number its field shows is what the field reads of its text.
        const double value =
            how == edit_taking::as_shown ? zev::read_field_number(QString::number(stored)).value_or(0.0) : stored;
        if (value == editing.edits().**member)
            return;
        editing.set_edit(*member, value);
        taken(each, from, static_cast<float>(value));
    }
    else if (const auto member = std::get_if<background_kind photo_edits::*>(&each.member))
    {
        if (how == edit_taking::chosen && from == taken_from::side_file)
            for (const chooser& each_chooser : choosers)
                if (each_chooser.member == each.member)
                    return each_chooser.choose(stored);
        const background_kind kind = background_kind_from_stored(static_cast<int>(stored));
        if (editing.edits().**member == kind)
            return;
        editing.set_edit(*member, kind);
        taken(each, from, static_cast<float>(stored));
    }
    else if (const auto member = std::get_if<int photo_edits::*>(&each.member))
    {
        const int held = editing.edits().**member;
        if (how == edit_taking::dial_position && from == taken_from::settings)
        {
            // The key keeps the dial's value; its position is a thousandth of it.
            const float value = static_cast<float>(stored);
            if (!(static_cast<float>(minimum) <= value && value <= static_cast<float>(maximum)))
                return;
            const int position = static_cast<int>(1000.0f * value);
            if (position == held)
                return;
            editing.set_edit(*member, position);
            taken(each, from, value);
            return;
        }
        if (how == edit_taking::fader || how == edit_taking::dial_position)
        {
            const double scale = how == edit_taking::dial_position ? 1000.0 : 1.0;
            const std::optional<zev::linear_fader_move> move =
                zev::linear_fader_taking(static_cast<float>(stored), held, binder_whole_bound(minimum * scale),
                                         binder_whole_bound(maximum * scale));
            if (!move)
                return;
            editing.set_edit(*member, move->position);
            taken(each, from, move->reported);
            return;
        }
        const int value = binder_whole_bound(std::clamp(stored, minimum, maximum));
        if (value == held)
            return;
        editing.set_edit(*member, value);
        taken(each, from, static_cast<float>(value));
    }
}

void vel::edit_value_binder::take_radio(const row& each, double picks, const QVariant& stored)
{
    if (!stored.toBool())
        return;
    const editing_state::restoring restored(editing);
    std::visit(
        [this, picks](auto member) {
            using value_type = std::decay_t<decltype(editing.edits().*member)>;
            if constexpr (std::is_arithmetic_v<value_type> || std::is_enum_v<value_type>)
                editing.set_edit(member, static_cast<value_type>(picks));
        },
        each.member);
}
