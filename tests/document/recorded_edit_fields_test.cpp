#include "src/document/recorded_edit_fields.h"

#include <set>
#include <string>

#include <gtest/gtest.h>

#include "src/document/brush_record.h"
#include "src/pipeline/editing_state.h"
#include "src/pipeline/pipeline_controls.h"
#include "src/settings/settings_keys.h"

namespace
{
int vector_size(vel::record_vector vector)
{
    switch (vector)
    {
    case vel::record_vector::flag:
        return vel::record_flag::count;
    case vel::record_vector::number:
        return vel::record_number::count;
    case vel::record_vector::value:
        return vel::record_value::count;
    }
    return 0;
}

TEST(RecordedEditFields, EachLiesInItsVectorOnceAndIsFoundByNameAndMember)
{
    std::set<std::pair<int, int>> places;
    std::set<std::string> names;
    for (const vel::recorded_edit_field& field : vel::recorded_edit_fields())
    {
        EXPECT_GE(field.index, 0) << field.name;
        EXPECT_LT(field.index, vector_size(field.vector)) << field.name;
        EXPECT_TRUE(places.emplace(static_cast<int>(field.vector), field.index).second) << field.name;
        EXPECT_TRUE(names.insert(field.name).second) << field.name;
        EXPECT_EQ(vel::find_recorded_edit_field(QString::fromLatin1(field.name)), &field);
        EXPECT_STREQ(vel::record_name_of(field.member), field.name);
        if (field.settings_key != nullptr)
        {
            EXPECT_NE(vel::find_settings_key(QString::fromLatin1(field.settings_key)), nullptr) << field.settings_key;
        }
    }
    // The values a record has always kept (a side file written before keeps
    // them there), the background kind among them.
    EXPECT_EQ(places.size(), 19u);
    EXPECT_EQ(vel::find_recorded_edit_field(QStringLiteral("chroma_factor")), nullptr);
    EXPECT_EQ(vel::record_name_of(&vel::photo_edits::mask_blur_field), nullptr);
}

// The record's layout is what side files already written hold: every
// position of each vector, written out as its number (the edit values' come
// from their rows, the others' from brush_record.h; neither may move one).
TEST(RecordedEditFields, EveryPositionKeepsItsStoredIndex)
{
    struct stored_position
    {
        vel::record_vector vector;
        const char* name;
        int position;
        int stored;
    };
    using vel::record_vector;
    namespace flag = vel::record_flag;
    namespace number = vel::record_number;
    namespace value = vel::record_value;
    const stored_position table[] = {
        {record_vector::flag, "shrink_mask", flag::shrink_mask, 0},
        {record_vector::flag, "auto_optimize", flag::auto_optimize, 1},
        {record_vector::flag, "background_type", flag::background_type, 2},
        {record_vector::flag, "chromakey_color", flag::chromakey_color, 3},
        {record_vector::flag, "mask_blur_alt", flag::mask_blur_alt, 4},
        {record_vector::flag, "artificial_shadow", flag::artificial_shadow, 5},
        {record_vector::flag, "lut_enabled", flag::lut_enabled, 6},
        {record_vector::flag, "has_ai_mask", flag::has_ai_mask, 7},
        {record_vector::flag, "has_ai_shadow", flag::has_ai_shadow, 8},
        {record_vector::number, "mask_shift_x", number::mask_shift_x, 0},
        {record_vector::number, "mask_shift_y", number::mask_shift_y, 1},
        {record_vector::number, "crop_left", number::crop_left, 2},
        {record_vector::number, "crop_right", number::crop_right, 3},
        {record_vector::number, "crop_top", number::crop_top, 4},
        {record_vector::number, "crop_bottom", number::crop_bottom, 5},
        {record_vector::number, "photo_shift_x", number::photo_shift_x, 6},
        {record_vector::number, "photo_shift_y", number::photo_shift_y, 7},
        {record_vector::number, "background_blur", number::background_blur, 8},
        {record_vector::number, "chroma_factor", number::chroma_factor, 9},
        {record_vector::number, "desaturate_key", number::desaturate_key, 10},
        {record_vector::number, "lut_intensity", number::lut_intensity, 11},
        {record_vector::number, "rotation_dial", number::rotation_dial, 12},
        {record_vector::number, "tinting", number::tinting, 13},
        {record_vector::value, "black_point_manual", value::black_point_manual, 0},
        {record_vector::value, "white_point_manual", value::white_point_manual, 1},
        {record_vector::value, "midrange", value::midrange, 2},
        {record_vector::value, "photo_scale", value::photo_scale, 3},
        {record_vector::value, "stain_remover", value::stain_remover, 4},
        {record_vector::value, "hole_remover", value::hole_remover, 5},
        {record_vector::value, "mask_blur", value::mask_blur, 6},
        {record_vector::value, "mask_enlarge", value::mask_enlarge, 7},
        {record_vector::value, "shadow_blur", value::shadow_blur, 8},
        {record_vector::value, "shadow_strength", value::shadow_strength, 9},
        {record_vector::value, "shadow_vertical_offset", value::shadow_vertical_offset, 10},
    };
    for (const stored_position& row : table)
    {
        EXPECT_EQ(row.position, row.stored) << row.name;
        if (const vel::recorded_edit_field* field = vel::find_recorded_edit_field(QString::fromLatin1(row.name)))
        {
            EXPECT_EQ(field->vector, row.vector) << row.name;
            EXPECT_EQ(field->index, row.stored) << row.name;
        }
    }
    // A record's vectors are as long as the positions they hold; a new
    // position lengthens its vector and is added here.
    EXPECT_EQ(vel::record_flag::count, 9);
    EXPECT_EQ(vel::record_number::count, 14);
    EXPECT_EQ(vel::record_value::count, 11);
}

// Where a value lies in the record, and in which units, is what side files
// already written hold: a table of the record's places, written out.
TEST(RecordedEditFields, ValuesGoToTheRecordsPlacesInItsUnits)
{
    vel::photo_edits edits;
    edits.mask_blur_inward = true;
    edits.lut_enabled = true;
    edits.lut_dial = 41000;
    edits.rotation = -12.3456f;
    edits.tinting = 17;
    edits.background_blur = 9;
    edits.stain_remover = 321;
    edits.shadow_strength = 77;
    edits.midrange = 0.25f;
    edits.background = vel::background_kind::black;

    struct expected_place
    {
        const char* name;
        vel::record_vector vector;
        int index;
        double value;
    };
    const expected_place table[] = {
        {"mask_blur_alt", vel::record_vector::flag, 4, 1},
        {"artificial_shadow", vel::record_vector::flag, 5, 0},
        {"lut_enabled", vel::record_vector::flag, 6, 1},
        {"lut_intensity", vel::record_vector::number, 11, 41000},
        {"rotation_dial", vel::record_vector::number, 12, -12346},
        {"tinting", vel::record_vector::number, 13, 17},
        {"background_blur", vel::record_vector::number, 8, 9},
        {"stain_remover", vel::record_vector::value, 4, 321},
        {"shadow_strength", vel::record_vector::value, 9, 77},
        {"midrange", vel::record_vector::value, 2, 0.25},
        {"background_type", vel::record_vector::flag, 2, vel::stored_background_kind(vel::background_kind::black)},
    };
    for (const expected_place& place : table)
    {
        const vel::recorded_edit_field* field = vel::find_recorded_edit_field(QString::fromLatin1(place.name));
        ASSERT_NE(field, nullptr) << place.name;
        EXPECT_EQ(field->vector, place.vector) << place.name;
        EXPECT_EQ(field->index, place.index) << place.name;
        EXPECT_DOUBLE_EQ(vel::recorded_value(*field, edits), place.value) << place.name;
    }
}

// The record keeps the rotation in the number the image update turns by: at
// every position of the dial (the value its knob gives there) both are that
// position, so a side file holds what the photo was turned by.
TEST(RecordedEditFields, RotationRecordedAsTheUpdateTurnsAtEveryDialPosition)
{
    const vel::recorded_edit_field* field = vel::find_recorded_edit_field(QStringLiteral("rotation_dial"));
    ASSERT_NE(field, nullptr);
    vel::photo_edits edits;
    vel::pipeline_controls controls;
    int differing = 0;
    for (int position = -180000; position <= 180000; ++position)
    {
        edits.rotation = static_cast<float>(position / 1000.0);
        vel::fill_controls(edits, controls);
        const double recorded = vel::recorded_value(*field, edits);
        if (recorded != position || controls.rotation_dial != position)
        {
            if (++differing <= 5)
                ADD_FAILURE() << "position " << position << ": recorded " << recorded << ", turned by "
                              << controls.rotation_dial;
        }
    }
    EXPECT_EQ(differing, 0);
    // Between two positions (a drag in the view, a typed angle) the record
    // still keeps what the update turns by.
    for (float degrees : {0.0005f, -0.0005f, 12.3455f, -179.9995f, 0.0015f})
    {
        edits.rotation = degrees;
        vel::fill_controls(edits, controls);
        EXPECT_EQ(vel::recorded_value(*field, edits), controls.rotation_dial) << degrees;
    }
}

// What the record keeps is what a change leaves unsaved: a changed value
// the side file would not hold again is a lost edit. The rotation alone is
// left to the turn of the planes it goes with.
TEST(RecordedEditFields, EachIsUnsavedWhenChangedButTheRotation)
{
    for (const vel::recorded_edit_field& field : vel::recorded_edit_fields())
    {
        const bool kept = std::visit([](auto member) { return vel::editing_state::side_file_keeps(member); },
                                     field.member);
        EXPECT_EQ(kept, std::string(field.name) != "rotation_dial") << field.name;
    }
    EXPECT_TRUE(vel::editing_state::side_file_keeps(&vel::photo_edits::dust_remover_field));
    EXPECT_TRUE(vel::editing_state::side_file_keeps(&vel::photo_edits::lut_path));
    EXPECT_FALSE(vel::editing_state::side_file_keeps(&vel::photo_edits::output_width));
}

// A read-back applies the faders before the switches, the background kind
// (once the record's background image is read), the placement and the dials,
// and a fader whose settings key carries the record's value names it.
TEST(RecordedEditFields, PhasesAndSharedSettingsKeys)
{
    struct expected_phase
    {
        const char* name;
        vel::record_phase phase;
        const char* settings_key;
    };
    const expected_phase table[] = {
        {"stain_remover", vel::record_phase::faders, "stain_remover"},
        {"shadow_vertical_offset", vel::record_phase::faders, "shadow_vertical_offset"},
        {"mask_blur_alt", vel::record_phase::switches, "mask_blur_alt"},
        {"shrink_mask", vel::record_phase::switches, "shrink_mask"},
        {"lut_enabled", vel::record_phase::switches, "lut_disabled"},
        {"background_type", vel::record_phase::background, "background_type"},
        {"background_blur", vel::record_phase::placement, nullptr},
        {"rotation_dial", vel::record_phase::dials, "dial_rotation"},
        {"black_point_manual", vel::record_phase::points, "value_black_manual"},
    };
    for (const expected_phase& row : table)
    {
        const vel::recorded_edit_field* field = vel::find_recorded_edit_field(QString::fromLatin1(row.name));
        ASSERT_NE(field, nullptr) << row.name;
        EXPECT_EQ(field->phase, row.phase) << row.name;
        if (row.settings_key == nullptr)
            EXPECT_EQ(field->settings_key, nullptr) << row.name;
        else
            EXPECT_STREQ(field->settings_key, row.settings_key) << row.name;
    }
}
}  // namespace
