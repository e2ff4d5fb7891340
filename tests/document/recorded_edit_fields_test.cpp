#include "src/document/recorded_edit_fields.h"

#include <set>
#include <string>

#include <gtest/gtest.h>

#include "src/document/brush_record.h"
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
            EXPECT_NE(vel::find_settings_key(QString::fromLatin1(field.settings_key)), nullptr) << field.settings_key;
    }
    // The values a record has always kept (a side file written before keeps them there).
    EXPECT_EQ(places.size(), 17u);
    EXPECT_EQ(vel::find_recorded_edit_field(QStringLiteral("chroma_factor")), nullptr);
    EXPECT_EQ(vel::record_name_of(&vel::photo_edits::mask_blur_field), nullptr);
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

    struct expected_place
    {
        const char* name;
        vel::record_vector vector;
        int index;
        double value;
    };
    const expected_place table[] = {
        {"mask_blur_alt", vel::record_vector::flag, vel::record_flag::mask_blur_alt, 1},
        {"artificial_shadow", vel::record_vector::flag, vel::record_flag::artificial_shadow, 0},
        {"lut_enabled", vel::record_vector::flag, vel::record_flag::lut_enabled, 1},
        {"lut_intensity", vel::record_vector::number, vel::record_number::lut_intensity, 41000},
        {"rotation_dial", vel::record_vector::number, vel::record_number::rotation_dial, -12346},
        {"tinting", vel::record_vector::number, vel::record_number::tinting, 17},
        {"background_blur", vel::record_vector::number, vel::record_number::background_blur, 9},
        {"stain_remover", vel::record_vector::value, vel::record_value::stain_remover, 321},
        {"shadow_strength", vel::record_vector::value, vel::record_value::shadow_strength, 77},
        {"midrange", vel::record_vector::value, vel::record_value::midrange, 0.25},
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

// A read-back applies the faders before the switches, the placement and the
// dials, and a fader whose settings key carries the record's value names it.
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
        {"lut_enabled", vel::record_phase::switches, "lut_disabled"},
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
