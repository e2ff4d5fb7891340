#include "src/pipeline/editing_state.h"

#include <functional>
#include <limits>
#include <vector>

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "src/pipeline/mask_pipeline.h"
#include "tests/pipeline/pipeline_fixture.h"

namespace
{
// The photo a request is made for: the photo named, else the photo held.
TEST(EditingState, ThePipelinesPhotoIsTheNamedPhotoElseTheLoadedOne)
{
    const struct
    {
        QString named;
        QString loaded;
        QString expected;
    } rows[] = {
        {"", "", ""},
        {"", "/photos/held.jpg", "/photos/held.jpg"},
        {"/photos/named.jpg", "/photos/held.jpg", "/photos/named.jpg"},
        {"/photos/folder/", "", "/photos/folder/"},
    };
    for (const auto& r : rows)
    {
        pipeline_test::recording_window window;
        vel::editing_state editing;
        vel::mask_pipeline pipeline(window, editing);
        editing.set_photo_path(r.named);
        pipeline.note_photo_loaded(r.loaded);
        EXPECT_EQ(pipeline.photo_path(), r.expected) << r.named.toStdString() << " / " << r.loaded.toStdString();
        EXPECT_EQ(pipeline.current_photo_tag().path, r.expected);
        EXPECT_EQ(editing.loaded_photo_path(), r.loaded);
    }
}

// The photo held keeps the identity it was read with until another is
// held; naming a photo changes neither.
TEST(EditingState, NamingAPhotoLeavesThePhotoHeldAndItsIdentity)
{
    vel::editing_state editing;
    QSignalSpy named(&editing, &vel::editing_state::photo_path_changed);
    zev::picture_identity read;
    read.fingerprint = "vfp1-3-0011223344556677";
    read.file.size = 3;
    editing.set_loaded_photo("/photos/a.jpg", read);
    editing.set_photo_path("/photos/b.jpg");
    EXPECT_EQ(editing.loaded_photo_path(), "/photos/a.jpg");
    EXPECT_EQ(editing.loaded_photo_identity().fingerprint, read.fingerprint);
    EXPECT_EQ(editing.photo_path(), "/photos/b.jpg");
    EXPECT_EQ(named.count(), 1);

    // The path alone leaves the identity; the identity alone leaves the path.
    editing.set_loaded_photo_path(QString());
    EXPECT_EQ(editing.loaded_photo_identity().fingerprint, read.fingerprint);
    editing.set_loaded_photo_identity(zev::picture_identity());
    EXPECT_TRUE(editing.loaded_photo_path().isEmpty());
    EXPECT_FALSE(editing.loaded_photo_identity().pinned());
    EXPECT_EQ(named.count(), 1);
}

// The output folder and name are plain values: reading or setting them
// neither looks at the drive nor makes a folder (only the output folder
// maker does), and each change is told once.
TEST(EditingState, OutputFolderAndNameAreValuesThatNeverTouchTheDisk)
{
    QTemporaryDir place;
    ASSERT_TRUE(place.isValid());
    const QString missing = place.filePath("not/yet/");
    vel::editing_state editing;
    QSignalSpy folders(&editing, &vel::editing_state::output_folder_changed);
    QSignalSpy names(&editing, &vel::editing_state::output_base_path_changed);
    for (int round = 0; round < 2; ++round)
    {
        editing.set_output_folder(missing);
        editing.set_output_base_path(missing + "car_vt");
    }
    EXPECT_EQ(editing.output_folder(), missing);
    EXPECT_EQ(editing.output_base_path(), missing + "car_vt");
    EXPECT_FALSE(QDir(place.filePath("not")).exists());
    EXPECT_EQ(folders.count(), 1);
    EXPECT_EQ(names.count(), 1);
}
}  // namespace

namespace
{
// The brush and the control values are each unsaved from a change until the
// side file holds them; a write that took them before a later change leaves
// that change unsaved, and each count is its own.
struct unsaved_count
{
    const char* what;
    // A real change: a stroke through the photo document, a value the side
    // file keeps set through the editing state.
    void (*change)(vel::photo_document&, vel::editing_state&);
    bool (*changed)(const vel::photo_document&);
    void (*stored)(vel::photo_document&);
    void (*take_as_changed)(vel::photo_document&, bool unsaved);
};

const unsaved_count unsaved_counts[] = {
    {"the brush", [](vel::photo_document& document, vel::editing_state&) {
         vel::photo_document::brush_painting stroke(document);
     },
     [](const vel::photo_document& document) { return document.planes_changed(); },
     [](vel::photo_document& document) { document.read_from(vel::read_settled::planes); },
     [](vel::photo_document& document, bool unsaved) {
         document.take_as_changed(unsaved, document.values_changed());
     }},
    {"the control values",
     [](vel::photo_document&, vel::editing_state& editing) {
         editing.set_photo_shift(editing.photo_shift() + QPoint(1, 0));
     },
     [](const vel::photo_document& document) { return document.values_changed(); },
     [](vel::photo_document& document) { document.read_from(vel::read_settled::values); },
     [](vel::photo_document& document, bool unsaved) { document.take_values_as_changed(unsaved); }},
};

TEST(EditingState, TheBrushAndTheControlValuesAreUnsavedFromAChangeUntilTheSideFileHoldsThem)
{
    for (const unsaved_count& kind : unsaved_counts)
    {
        SCOPED_TRACE(kind.what);
        vel::editing_state editing;
        vel::photo_document document(editing);
        const auto change = [&] { kind.change(document, editing); };
        EXPECT_FALSE(kind.changed(document));
        change();
        EXPECT_TRUE(kind.changed(document));
        kind.stored(document);
        EXPECT_FALSE(kind.changed(document));

        change();
        const vel::photo_document::write_start taken = document.begin_write();
        change();  // a change while the write goes on
        document.written(taken);
        EXPECT_TRUE(kind.changed(document)) << "the change made during the write";
        document.written(document.begin_write());
        EXPECT_FALSE(kind.changed(document));

        // A value changed and changed back is a change all the same.
        change();
        change();
        EXPECT_TRUE(kind.changed(document));
        kind.stored(document);

        // A step that keeps the outgoing state takes it as it was.
        for (const bool unsaved : {true, false, true, true, false, false})
        {
            kind.take_as_changed(document, unsaved);
            EXPECT_EQ(kind.changed(document), unsaved);
        }
    }

    // The two counts are apart: a stroke leaves the control values saved.
    vel::editing_state editing;
    vel::photo_document document(editing);
    unsaved_counts[0].change(document, editing);
    EXPECT_FALSE(document.values_changed());
    unsaved_counts[1].change(document, editing);
    document.read_from(vel::read_settled::planes);
    EXPECT_TRUE(document.values_changed());
}
}  // namespace

namespace
{
// A change of a value the side file records marks the control values
// unsaved, whoever made it, and only when the value moved; a value the side
// file does not keep leaves them as they were, and so does a restore.
struct recorded_change
{
    const char* what;
    bool recorded;
    std::function<void(vel::editing_state&)> change;
};

const std::vector<recorded_change>& recorded_changes()
{
    using e = vel::photo_edits;
    static const std::vector<recorded_change> rows = {
        {"a fader of the record", true, [](vel::editing_state& s) { s.set_edit(&e::mask_blur, s.edits().mask_blur + 7); }},
        {"a switch of the record", true,
         [](vel::editing_state& s) { s.set_edit(&e::mask_blur_inward, !s.edits().mask_blur_inward); }},
        {"an optimizer point", true,
         [](vel::editing_state& s) { s.set_edit(&e::black_point_manual, s.edits().black_point_manual + 0.25f); }},
        // Noted with the planes it turns, once they turned.
        {"the rotation", false, [](vel::editing_state& s) { s.set_edit(&e::rotation, s.edits().rotation + 2.5f); }},
        {"the artificial shadow's blur", true,
         [](vel::editing_state& s) { s.set_edit(&e::shadow_blur, s.edits().shadow_blur + 3); }},
        {"the table's path", true,
         [](vel::editing_state& s) { s.set_edit(&e::lut_path, s.edits().lut_path + QStringLiteral("x")); }},
        {"the background's path", true,
         [](vel::editing_state& s) { s.set_edit(&e::background_path, s.edits().background_path + QStringLiteral("x")); }},
        {"a typed size beside a recorded fader", true,
         [](vel::editing_state& s) { s.set_edit(&e::mask_blur_field, s.edits().mask_blur_field.value_or(0) + 1); }},
        {"the shadow strength's field", true,
         [](vel::editing_state& s) {
             s.set_edit(&e::shadow_strength_field, s.edits().shadow_strength_field.value_or(0) + 1);
         }},
        {"the background", true,
         [](vel::editing_state& s) {
             s.set_background(s.background() == vel::background_kind::white ? vel::background_kind::black
                                                                              : vel::background_kind::white);
         }},
        {"Shrink Mask", true, [](vel::editing_state& s) { s.set_edit(&e::shrink_mask, !s.edits().shrink_mask); }},
        {"the photo's scale", true, [](vel::editing_state& s) { s.set_photo_scale(s.photo_scale() * 2); }},
        {"the photo's shift", true, [](vel::editing_state& s) { s.set_photo_shift(s.photo_shift() + QPoint(3, -1)); }},
        {"Auto Save", false, [](vel::editing_state& s) { s.set_edit(&e::auto_save, !s.edits().auto_save); }},
        {"an output size field", false,
         [](vel::editing_state& s) {
             s.set_edit(&e::output_width, vel::typed_number(s.edits().output_width.text() + QStringLiteral("1")));
         }},
        {"the highlight of the markings", false,
         [](vel::editing_state& s) { s.set_edit(&e::edits_highlighted, !s.edits().edits_highlighted); }},
        {"the crop's aspect ratio", false,
         [](vel::editing_state& s) { s.set_edit(&e::crop_aspect_numerator, s.edits().crop_aspect_numerator + 1); }},
        {"the brush smoothness", false,
         [](vel::editing_state& s) { s.set_brush_smoothness_position(s.brush_smoothness_position() + 10); }},
        {"the output folder", false,
         [](vel::editing_state& s) { s.set_output_folder(s.output_folder() + QStringLiteral("x/")); }},
    };
    return rows;
}

TEST(EditingState, AChangeOfARecordedValueIsUnsavedUnlessRestored)
{
    for (const recorded_change& r : recorded_changes())
    {
        SCOPED_TRACE(r.what);
        vel::editing_state editing;
        vel::photo_document document(editing);
        const vel::change_count& changes = editing.value_changes();
        r.change(editing);
        EXPECT_EQ(changes.changed(), r.recorded);
        document.read_from(vel::read_settled::values);

        // Changed and changed back: two changes, the side file is written again.
        const unsigned long long before = changes.count();
        r.change(editing);
        r.change(editing);
        EXPECT_EQ(changes.count(), before + (r.recorded ? 2 : 0));
        document.read_from(vel::read_settled::values);

        // A restore, however deep, changes nothing the side file must take.
        {
            const vel::editing_state::restoring restored(editing);
            {
                const vel::editing_state::restoring nested(editing);
                r.change(editing);
            }
            EXPECT_TRUE(editing.restoring_values());
            r.change(editing);
        }
        EXPECT_FALSE(editing.restoring_values());
        EXPECT_FALSE(changes.changed());
        EXPECT_FALSE(document.planes_changed());

        // The restore over, the user's change counts again.
        r.change(editing);
        EXPECT_EQ(changes.changed(), r.recorded);
    }
}

// A value set to what it holds is no change.
TEST(EditingState, AValueSetToWhatItHoldsIsNoChange)
{
    vel::editing_state editing;
    editing.set_edit(&vel::photo_edits::mask_blur, editing.edits().mask_blur);
    editing.set_background(editing.background());
    editing.set_photo_scale(editing.photo_scale());
    editing.set_photo_shift(editing.photo_shift());
    editing.set_edit(&vel::photo_edits::shrink_mask, editing.edits().shrink_mask);
    EXPECT_FALSE(editing.value_changes().changed());
}

// The values start where the panels start them, before any panel is built:
// a panel built later shows them, and an image update or a side file written
// before then reads them too.
TEST(EditingState, TheValuesStartWhereThePanelsShowThem)
{
    const vel::editing_state editing;
    const vel::photo_edits& e = editing.edits();
    const auto n = [](auto held) { return static_cast<double>(held); };
    const struct
    {
        const char* value;
        double held;
        double start;
    } cases[] = {
        {"lut_dial", n(e.lut_dial), 100000},
        {"background_blur", n(e.background_blur), 5},
        {"tinting", n(e.tinting), 0},
        {"shadow_strength", n(e.shadow_strength), 88},
        {"shadow_strength_field", n(e.shadow_strength_field.value_or(-1)), 88},
        {"shadow_blur", n(e.shadow_blur), 150},
        {"shadow_vertical_offset", n(e.shadow_vertical_offset), 50},
        {"mask_blur_field", n(e.mask_blur_field.value_or(-1)), 0},
        {"mask_enlarge_field", n(e.mask_enlarge_field.value_or(-1)), 0},
        {"fill_scaling", n(e.fill_scaling), 1},
        {"background", n(e.background), n(vel::background_kind::transparent)},
        {"brush_smoothness", n(editing.brush_smoothness()), 5},
        {"brush_smoothness_position", n(editing.brush_smoothness_position()), 750},
    };
    for (const auto& each : cases)
        EXPECT_EQ(each.held, each.start) << each.value;
}

// Whoever sets the photo's scale (the dial, the wheel, a side file, the
// settings, a background's fit), the state keeps one the views can draw.
TEST(EditingState, APhotoScaleOutsideTheDialsRangeSetsOne)
{
    const struct
    {
        float set;
        float held;
    } cases[] = {
        {0.5f, 0.5f}, {0.001f, 0.001f}, {100.0f, 100.0f}, {0.0f, 1.0f}, {-2.0f, 1.0f}, {1e9f, 1.0f},
        {std::numeric_limits<float>::quiet_NaN(), 1.0f}, {std::numeric_limits<float>::infinity(), 1.0f},
    };
    for (const auto& each : cases)
    {
        SCOPED_TRACE(each.set);
        vel::editing_state editing;
        editing.set_photo_scale(3.0f);
        QSignalSpy moved(&editing, &vel::editing_state::placement_changed);
        editing.set_photo_scale(each.set);
        EXPECT_EQ(editing.photo_scale(), each.held);
        ASSERT_EQ(moved.count(), 1);
        EXPECT_EQ(moved.at(0).at(0).toFloat(), 3.0f);
    }
}
}  // namespace
