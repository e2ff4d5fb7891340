#include "src/pipeline/editing_state.h"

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
    bool (vel::editing_state::*changed)() const;
    void (vel::editing_state::*note)();
    void (vel::editing_state::*stored)();
    unsigned long long (vel::editing_state::*count)() const;
    void (vel::editing_state::*stored_at)(unsigned long long);
    void (vel::editing_state::*take_as_changed)(bool);
};

const unsaved_count unsaved_counts[] = {
    {"the brush", &vel::editing_state::brush_changed, &vel::editing_state::note_brush_change,
     &vel::editing_state::brush_stored, &vel::editing_state::brush_change_count,
     &vel::editing_state::brush_stored_at, &vel::editing_state::take_brush_as_changed},
    {"the control values", &vel::editing_state::settings_changed, &vel::editing_state::note_settings_change,
     &vel::editing_state::settings_stored, &vel::editing_state::settings_change_count,
     &vel::editing_state::settings_stored_at, &vel::editing_state::take_settings_as_changed},
};

TEST(EditingState, TheBrushAndTheControlValuesAreUnsavedFromAChangeUntilTheSideFileHoldsThem)
{
    for (const unsaved_count& kind : unsaved_counts)
    {
        SCOPED_TRACE(kind.what);
        vel::editing_state editing;
        const auto changed = [&] { return (editing.*kind.changed)(); };
        const auto note = [&] { (editing.*kind.note)(); };
        EXPECT_FALSE(changed());
        note();
        EXPECT_TRUE(changed());
        (editing.*kind.stored)();
        EXPECT_FALSE(changed());

        note();
        const unsigned long long taken = (editing.*kind.count)();
        note();  // a change while the write goes on
        (editing.*kind.stored_at)(taken);
        EXPECT_TRUE(changed()) << "the change made during the write";
        (editing.*kind.stored_at)((editing.*kind.count)());
        EXPECT_FALSE(changed());

        // A value changed and changed back is a change all the same.
        note();
        note();
        EXPECT_TRUE(changed());
        (editing.*kind.stored)();

        // A step that keeps the outgoing state takes it as it was.
        for (const bool unsaved : {true, false, true, true, false, false})
        {
            (editing.*kind.take_as_changed)(unsaved);
            EXPECT_EQ(changed(), unsaved);
        }
    }

    // The two counts are apart: a stroke leaves the control values saved.
    vel::editing_state editing;
    editing.note_brush_change();
    EXPECT_FALSE(editing.settings_changed());
    editing.note_settings_change();
    editing.brush_stored();
    EXPECT_TRUE(editing.settings_changed());
}
}  // namespace
