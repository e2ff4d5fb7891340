/*
 * Drives the save panel of real windows through its widgets, the editing state and the settings
 * store, and checks that the three agree. User input goes from a widget into the editing state,
 * from there into the store when settings are saved, and back through a restore or a second
 * window. The pipeline's snapshot of its controls and the count of image updates show what reaches
 * the rendering. The later tests turn to the output folder: how the output name is built from it,
 * which drive it is on, and that a drive that stops answering holds nothing up. Values put in the
 * store before a window is made are what that window starts from.
 */
#include <functional>
#include <optional>

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "src/document/output_names.h"
#include "src/document/wait_beside.h"
#include "src/views/zev_graphics_view.h"
#include "src/window/main_window.h"
#include "tests/support/window_rooms.h"
#include "tests/support/exiftool_warm.h"
#include "tests/support/stalled_mount.h"
#include "tests/window/window_fixture.h"
#include "toolkit/widgets/button_dark.h"
#include "toolkit/widgets/checkbox.h"
#include "toolkit/widgets/widget_fold.h"
#include "toolkit/widgets/combobox.h"
#include "toolkit/widgets/dialogs.h"
#include "toolkit/widgets/radio.h"
#include "tests/support/panel_widgets.h"

namespace
{
using SavePanel = WindowTest;

// This needs no window, so it is a plain TEST. It has a suite name of its own because gtest does
// not let TEST and TEST_F share one suite, and SavePanel is a fixture.
TEST(SavePanelRatio, AspectRatioTable)
{
    struct row
    {
        int width, height;
        QSize ratio;
    };
    // A ratio is the size divided by its greatest common divisor: 1920 and 1080 share 120, which
    // gives 16:9, while 7 and 3 share only 1 and stay as they are. The rows with a zero pin the
    // edges: 0 x 5 gives 0:1, 5 x 0 gives 1:0, and 0 x 0, which has no divisor to divide by, still
    // has to give 0:1.
    const row rows[] = {
        {1920, 1080, {16, 9}}, {6000, 4000, {3, 2}}, {1000, 1000, {1, 1}}, {7, 3, {7, 3}},
        {0, 5, {0, 1}},        {5, 0, {1, 0}},       {0, 0, {0, 1}},       {4096, 2048, {2, 1}},
    };
    for (const row& r : rows)
        EXPECT_EQ(vel::save_panel::aspect_ratio(r.width, r.height), r.ratio) << r.width << " x " << r.height;
}

// The label names the size that "keep original" would produce. That is the photo's size on a plain
// background and the background image's size once an image background is chosen.
TEST_F(SavePanel, KeepSizeLabelFollowsPhotoAndImageBackground)
{
    const auto window = make_window();
    const zev::radio& keep_size = widgets_of(vel::rooms(*window).saving).rb_output_keep_size();
    // No photo is loaded yet, so the label carries no size.
    vel::rooms(*window).saving.update_keep_size_label();
    EXPECT_EQ(keep_size.text(), "Keep original size");

    vel::rooms(*window).pipeline.image_input_rotated = vel::photo_image(1920, 1080, 4);
    // The photo was put straight into the pipeline and the label is not refreshed by hand here, so
    // the click on the background button has to bring the new text.
    widgets_of(vel::rooms(*window).background).b_background_black().click();
    EXPECT_EQ(keep_size.text(), "Keep original size (1920x1080 - aspect ratio: 16:9)");

    vel::rooms(*window).pipeline.image_background = vel::photo_image(1000, 1000, 4);
    vel::rooms(*window).background.show_image_type();
    // The photo is still 1920x1080. The label changes to 1000x1000 because the image background
    // now decides the size.
    widgets_of(vel::rooms(*window).background).b_background_image().click();
    EXPECT_EQ(keep_size.text(), "Keep original size (1000x1000 - aspect ratio: 1:1)");
    // The background image stays set and chosen, yet without a photo the label has to drop the
    // size again.
    vel::rooms(*window).pipeline.image_input_rotated = vel::photo_image();
    vel::rooms(*window).saving.update_keep_size_label();
    EXPECT_EQ(keep_size.text(), "Keep original size");
}

// Checks the defaults of an empty store, then sends all 16 combinations (four size modes, padding
// in pixels or percent, margin in pixels or percent) through the store and back, and last starts a
// second window from what the first one saved.
TEST_F(SavePanel, FirstStartAndEveryStoredCombination)
{
    const auto window = make_window();
    const vel::photo_edits& first = vel::rooms(*window).editing.edits();
    EXPECT_EQ(first.size_mode, vel::output_size_mode::keep_subject);
    EXPECT_TRUE(first.padding_in_pixels);
    EXPECT_TRUE(first.margin_in_pixels);
    EXPECT_TRUE(first.fill_scaling);
    EXPECT_FALSE(widgets_of(vel::rooms(*window).saving).fold_save().is_closed());
    EXPECT_TRUE(first.output_width.text().isEmpty());

    using mode = vel::output_size_mode;
    const auto saving = widgets_of(vel::rooms(*window).saving);
    const std::pair<zev::radio*, mode> modes[] = {{&saving.rb_output_keep_size(), mode::keep_original},
                                                  {&saving.rb_output_size(), mode::specific},
                                                  {&saving.rb_output_keep_motive(), mode::keep_subject},
                                                  {&saving.rb_output_only_center(), mode::center_subject}};
    vel::editing_state& editing = vel::rooms(*window).editing;
    for (const auto& [radio, chosen] : modes)
        for (const bool padding_in_pixels : {true, false})
            for (const bool margin_in_pixels : {true, false})
            {
                editing.set_edit(&vel::photo_edits::size_mode, chosen);
                editing.set_edit(&vel::photo_edits::padding_in_pixels, padding_in_pixels);
                editing.set_edit(&vel::photo_edits::margin_in_pixels, margin_in_pixels);
                // The save has to come before the values are changed below, or the store would
                // hold the changed ones and the restore would prove nothing.
                vel::rooms(*window).settings.save_settings();
                // Something else, then the start-up restore from the store.
                editing.set_edit(&vel::photo_edits::size_mode,
                                 chosen == mode::keep_original ? mode::specific : mode::keep_original);
                // Each value is turned to its opposite, so a restore that skipped a key would
                // leave the wrong value standing and fail the checks below.
                editing.set_edit(&vel::photo_edits::padding_in_pixels, !padding_in_pixels);
                editing.set_edit(&vel::photo_edits::margin_in_pixels, !margin_in_pixels);
                window->restore_control_values();
                EXPECT_EQ(editing.edits().size_mode, chosen);
                EXPECT_EQ(editing.edits().padding_in_pixels, padding_in_pixels);
                EXPECT_EQ(editing.edits().margin_in_pixels, margin_in_pixels);
                // Of the four mode radios only the chosen one may be ticked, so a restore that
                // ticks the new one without clearing the former fails here.
                for (const auto& [other, other_mode] : modes)
                    EXPECT_EQ(other->isChecked(), other == radio) << radio->text().toStdString();
                EXPECT_TRUE((padding_in_pixels ? saving.rb_output_size_px() : saving.rb_output_size_percent())
                                .isChecked());
                EXPECT_TRUE(
                    (margin_in_pixels ? saving.rb_output_keep_motive_px() : saving.rb_output_keep_motive_percent())
                        .isChecked());
            }

    // "X:" with % padding, and "Fit": a new start keeps the first, not the second.
    editing.set_edit(&vel::photo_edits::size_mode, mode::specific);
    editing.set_edit(&vel::photo_edits::padding_in_pixels, false);
    editing.set_edit(&vel::photo_edits::output_width, vel::typed_number(800));
    editing.set_edit(&vel::photo_edits::fill_scaling, false);
    widgets_of(vel::rooms(*window).saving).cb_output_shrink_rect_as_subject_size().click();
    // Read before save_settings runs below: the click alone has to put this box's value into the
    // store.
    EXPECT_TRUE(store()->value("cb_output_shrink_rect_as_subject_size").toBool());
    vel::rooms(*window).settings.save_settings();
    // The first window is still alive here. The second one starts from the shared store, not from
    // the first one's editing state.
    const auto next = make_window();
    const vel::photo_edits& restored = vel::rooms(*next).editing.edits();
    EXPECT_EQ(restored.size_mode, vel::output_size_mode::specific);
    EXPECT_FALSE(restored.padding_in_pixels);
    EXPECT_EQ(restored.output_width.text(), "800");
    EXPECT_TRUE(restored.fill_scaling);
    EXPECT_TRUE(restored.use_shrink_rect);

    // The restored values also have to reach the pipeline's snapshot, where the width typed as the
    // text "800" is read as the whole number 800.
    const vel::output_controls output = vel::rooms(*next).pipeline.build_controls().output;
    EXPECT_EQ(output.size_mode, vel::output_size_mode::specific);
    EXPECT_EQ(output.output_width.whole(), 800);
    EXPECT_TRUE(output.fill_scaling);
    EXPECT_FALSE(output.padding_in_pixels);
    EXPECT_TRUE(output.use_shrink_rect);
}

// The output size fields affect only the output view, so changing them in another view must store
// the edit without composing the image again. In the output view each change composes it once.
TEST_F(SavePanel, FieldsRefreshOnlyTheOutputView)
{
    const auto window = make_window();
    window->show();
    vel::rooms(*window).viewing.view_mode = vel::view_mode::composite;
    long long updates = vel::rooms(*window).image_update_count;
    QTest::keyClicks(&widgets_of(vel::rooms(*window).saving).le_output_size_x(), "12");
    widgets_of(vel::rooms(*window).saving).rb_output_size().click();
    // Up moves the scaling box from fill to the entry before it. The edit is written although no
    // update follows, which the next two checks show together.
    QTest::keyClick(&widgets_of(vel::rooms(*window).saving).cb_output_scaling(), Qt::Key_Up);
    EXPECT_FALSE(vel::rooms(*window).editing.edits().fill_scaling);
    EXPECT_EQ(vel::rooms(*window).image_update_count, updates);

    vel::rooms(*window).viewing.view_mode = vel::view_mode::output;
    updates = vel::rooms(*window).image_update_count;
    QTest::keyClicks(&widgets_of(vel::rooms(*window).saving).le_output_size_y(), "34");
    // Typing is counted by character: "34" is two changes of the text and so two updates.
    EXPECT_EQ(vel::rooms(*window).image_update_count, updates + 2);
    widgets_of(vel::rooms(*window).saving).rb_output_keep_motive().click();
    QTest::keyClick(&widgets_of(vel::rooms(*window).saving).cb_output_scaling(), Qt::Key_Down);
    EXPECT_TRUE(vel::rooms(*window).editing.edits().fill_scaling);
    widgets_of(vel::rooms(*window).saving).cb_output_shrink_rect_as_subject_size().click();
    // Two updates from the typing, then one each for the size mode, the scaling and the shrink box
    // make five. The mode and scaling clicks count because the composite part above left them on
    // the specific size and on fit.
    EXPECT_EQ(vel::rooms(*window).image_update_count, updates + 5);
}

// The panel shows the editing state: what a restore put there shows in the
// widgets, and only the user's input writes it, never a widget changed by
// a setter alone.
TEST_F(SavePanel, TheWidgetsShowTheEditingStateAndOnlyTheUsersInputWritesIt)
{
    // These keys have to be in the store before the window is made, since its start reads them.
    // The odd texts, a leading space and "1e2", must come back exactly as typed and not as tidied
    // numbers.
    store()->setValue("rb_output_size", true);
    store()->setValue("le_output_size_x", " 480");
    store()->setValue("le_output_keep_motive_border", "1e2");
    // Padding has only its pixel key stored, as false, and no percent key, so it stays in pixels.
    // The margin below has its percent key stored as true, and that is what switches it to
    // percent.
    store()->setValue("rb_output_size_px", false);
    store()->setValue("rb_output_keep_motive_percent", true);
    store()->setValue("rb_output_keep_motive_px", false);
    store()->setValue("cb_output_shrink_rect_as_subject_size", true);
    const auto window = make_window();
    auto& specific = widgets_of(vel::rooms(*window).saving).rb_output_size();
    auto& width = widgets_of(vel::rooms(*window).saving).le_output_size_x();
    auto& margin = widgets_of(vel::rooms(*window).saving).le_output_keep_motive_border();
    auto& padding_px = widgets_of(vel::rooms(*window).saving).rb_output_size_px();
    auto& padding_percent = widgets_of(vel::rooms(*window).saving).rb_output_size_percent();
    auto& margin_percent = widgets_of(vel::rooms(*window).saving).rb_output_keep_motive_percent();
    auto& shrink_rect = widgets_of(vel::rooms(*window).saving).cb_output_shrink_rect_as_subject_size();
    auto& keep_size = widgets_of(vel::rooms(*window).saving).rb_output_keep_size();
    auto& scaling = widgets_of(vel::rooms(*window).saving).cb_output_scaling();
    auto& keep_subject = widgets_of(vel::rooms(*window).saving).rb_output_keep_motive();
    auto& margin_px = widgets_of(vel::rooms(*window).saving).rb_output_keep_motive_px();
    // Taken once and read after every later step, so this has to refer to the live state and not
    // to a copy of it.
    const vel::photo_edits& edits = vel::rooms(*window).editing.edits();
    EXPECT_TRUE(specific.isChecked());
    EXPECT_EQ(width.text(), " 480");
    EXPECT_EQ(margin.text(), "1e2");
    EXPECT_TRUE(padding_px.isChecked()) << "a pixel key read back unticked leaves pixels";
    EXPECT_FALSE(padding_percent.isChecked());
    EXPECT_TRUE(margin_percent.isChecked());
    EXPECT_TRUE(shrink_rect.isChecked());

    // Qt tells a setter from the user's input by signal: setChecked emits toggled but not clicked,
    // and setText emits textChanged but not textEdited. A panel that wrote the state on the wrong
    // signal of a pair would carry these five values into it, and the checks below would fail.
    keep_size.setChecked(true);
    padding_percent.setChecked(true);
    width.setText("999");
    shrink_rect.setChecked(false);
    scaling.setCurrentIndex(0);
    EXPECT_EQ(edits.size_mode, vel::output_size_mode::specific);
    EXPECT_TRUE(edits.padding_in_pixels);
    EXPECT_EQ(edits.output_width.text(), " 480");
    EXPECT_TRUE(edits.use_shrink_rect);
    EXPECT_TRUE(edits.fill_scaling);

    width.setFocus();
    // The field still shows "999" from the setter. Selecting it makes the typed text replace it,
    // so the state goes from " 480" to "640" and not to "999640".
    width.selectAll();
    QTest::keyClicks(&width, "640");
    QTest::mouseClick(&keep_subject, Qt::LeftButton);
    QTest::mouseClick(&margin_px, Qt::LeftButton);
    QTest::mouseClick(&shrink_rect, Qt::LeftButton);
    EXPECT_EQ(edits.output_width.text(), "640");
    EXPECT_EQ(edits.size_mode, vel::output_size_mode::keep_subject);
    EXPECT_TRUE(edits.margin_in_pixels);
    // Compared with the box and not with a fixed value: the setter unticked the box while the
    // state stayed true, and the user's click has to bring the two together again.
    EXPECT_EQ(edits.use_shrink_rect, shrink_rect.isChecked());

    // A framing that gives way sets the state; the radio follows.
    vel::rooms(*window).saving.keep_original_size();
    EXPECT_EQ(edits.size_mode, vel::output_size_mode::keep_original);
    EXPECT_TRUE(keep_size.isChecked());
}

// The partner's export folder shows in the output field until the output
// name is next refreshed; saving goes on with the full name, and the user's
// own choice of folder stays stored.
TEST_F(SavePanel, PartnersExportFolderShowsUntilTheNameIsRefreshed)
{
    const auto window = make_window();
    store()->setValue("path_save", "/users/choice/");
    vel::rooms(*window).editing.set_photo_path("/photos/car12.jpg");
    window->set_export_location("/data/out/");
    EXPECT_EQ(vel::rooms(*window).editing.output_folder(), "/data/out/");
    EXPECT_EQ(widgets_of(vel::rooms(*window).saving).le_output_file().text(), "/data/out/");
    // The name is the folder, the photo's file name without its extension, and "_vt": car12.jpg in
    // /data/out/ gives /data/out/car12_vt. It is already complete here although the field shows
    // only the folder.
    EXPECT_EQ(vel::rooms(*window).editing.output_base_path(), "/data/out/car12_vt");
    EXPECT_EQ(store()->value("path_save").toString(), "/users/choice/");

    window->update_output_file_name();
    EXPECT_EQ(widgets_of(vel::rooms(*window).saving).le_output_file().text(), "/data/out/car12_vt");
}

// Whoever changes the output folder in the editing state (a save that
// found or made it, the partner, the dialog), the output name is made anew
// from it and the field shows it.
TEST_F(SavePanel, TheNameFollowsTheOutputFolderAndTheFieldTheName)
{
    const auto window = make_window();
    vel::rooms(*window).editing.set_photo_path("/photos/car12.jpg");
    window->update_output_file_name();
    // No call to update_output_file_name follows: the change of folder alone has to rebuild the
    // name and refresh the field.
    vel::rooms(*window).editing.set_output_folder("/data/made/output/");
    EXPECT_EQ(vel::rooms(*window).editing.output_base_path(), "/data/made/output/car12_vt");
    EXPECT_EQ(widgets_of(vel::rooms(*window).saving).le_output_file().text(), "/data/made/output/car12_vt");

    // The name can also be set directly, without a change of folder, and the field has to follow
    // that too.
    vel::rooms(*window).editing.set_output_base_path("/elsewhere/car12_vt");
    EXPECT_EQ(widgets_of(vel::rooms(*window).saving).le_output_file().text(), "/elsewhere/car12_vt");
}

// The panel's looks at an output folder whose drive stopped answering are
// asked beside the window and end at the deadline; the drive of a folder
// that did not answer is not known, and none is kept with it.
TEST_F(SavePanel, LooksAtAStalledOutputFolderNeverHoldTheWindow)
{
    // One action that touches the output folder. The flag marks the actions after which the test
    // also asks for the folder's drive and expects none to be known.
    struct look_case
    {
        const char* what;
        std::function<void(MainWindow&, const QString&)> act;
        bool looks_at_the_folder;
    };
    const look_case cases[] = {
        {"the partner's export location", [](MainWindow& w, const QString& f) { w.set_export_location(f); }, true},
        {"the first start's output folder",
         [](MainWindow& w, const QString& f) { vel::rooms(w).saving.start_with_stored_folder(f); }, true},
        {"the sweep of the output folder's leftovers",
         [](MainWindow& w, const QString& f) {
             vel::rooms(w).editing.set_output_folder(f);
             vel::rooms(w).editing.set_photo_path("/photos/car12.jpg");
             vel::rooms(w).saving.sweep_output_leftovers();
         },
         false},
        {"the folder the output folder's dialog starts in",
         [](MainWindow& w, const QString& f) {
             vel::rooms(w).settings.settings.setValue("path_save", f);
             zev::dialog_recorder cancelled;
             vel::rooms(w).saving.choose_output_folder();
             // A failing ASSERT leaves only this lambda, not the test, so the loop below still
             // puts the deadline back and checks the drive.
             ASSERT_EQ(cancelled.requests.size(), 1u);
             EXPECT_EQ(cancelled.requests[0].directory,
                       QStandardPaths::writableLocation(QStandardPaths::PicturesLocation));
         },
         false},
    };
    const auto window = make_window();
    for (const look_case& c : cases)
    {
        // Each case gets a stalled folder of its own, so an answer or a release from an earlier
        // case cannot help a later one. The window is shared by all of them.
        test_support::stalled_mount disk("share", 0, 20, test_support::stalling_call::look);
        if (!disk.unavailable().empty())
            GTEST_SKIP() << "No stalled folder can be made: " << disk.unavailable();
        const QString folder = disk.folder_path() + "/share/";
        test_support::warm_exiftool_writer();
        // The short deadline is set outside the window and would outlast this test, so the former
        // value is kept and put back right after the action, before any check.
        const int seconds_before = vel::set_outside_read_seconds(test_support::stall_deadline_seconds);
        c.act(*window, folder);
        vel::set_outside_read_seconds(seconds_before);
        // The stalled folder lets go by itself in the end, so that a blocked call cannot hang the
        // test. Had that happened, the action would have waited for the drive and not given up at
        // the deadline.
        EXPECT_FALSE(disk.released_by_safety_net()) << c.what << " waited for the stalled drive";
        if (c.looks_at_the_folder)
        {
            EXPECT_EQ(vel::rooms(*window).saving.output_folder_device(folder), std::nullopt) << c.what;
        }
    }
}

// The start's look at the stored output folder runs beside the window's
// building, which does not wait for it; the first save takes its answer:
// the drive the folder was on, none for a folder that is not there.
TEST_F(SavePanel, StoredFolderIsKeptWithItsDriveOnceTheStartsLookIsTaken)
{
    QTemporaryDir folder;
    const auto window = make_window();
    struct stat status;
    // The system's own answer for the folder's device is what the panel's answer is compared with.
    ASSERT_EQ(::stat(QFile::encodeName(folder.path()).constData(), &status), 0);
    struct start_case
    {
        QString folder;
        std::optional<quint64> device;
    };
    // The missing folder lies inside the existing one, so an answer taken from its parent would be
    // wrong. It also runs second on the same window, where the drive found for the first folder
    // must not be passed off as its own.
    for (const start_case& c : {start_case{folder.path() + "/", quint64(status.st_dev)},
                                start_case{folder.path() + "/gone/", std::nullopt}})
    {
        vel::rooms(*window).saving.start_with_stored_folder(c.folder);
        // The folder is in the editing state at once, before the answer about its drive is taken.
        EXPECT_EQ(vel::rooms(*window).editing.output_folder(), c.folder);
        vel::rooms(*window).saving.take_start_look();
        EXPECT_EQ(vel::rooms(*window).saving.output_folder_device(c.folder), c.device) << c.folder.toStdString();
    }

    // A folder chosen before the first save: the start's look at the stored
    // one is no longer taken, nor waited for.
    QTemporaryDir stored;
    vel::rooms(*window).saving.start_with_stored_folder(stored.path() + "/");
    // Choosing another folder has to drop the look that is still open for the stored one. Taking
    // the start's look afterwards must neither bring the stored folder's drive back nor disturb
    // the chosen one's.
    vel::rooms(*window).saving.set_output_folder(folder.path() + "/");
    vel::rooms(*window).saving.take_start_look();
    EXPECT_EQ(vel::rooms(*window).saving.output_folder_device(stored.path() + "/"), std::nullopt);
    EXPECT_EQ(vel::rooms(*window).saving.output_folder_device(folder.path() + "/"), quint64(status.st_dev));
}

TEST_F(SavePanel, ChosenFolderIsStoredWithOneSlash)
{
    QTemporaryDir folder;
    const auto window = make_window();
    const QString chosen = folder.path();
    {
        // The recorder gives its answers in order, the same folder first without and then with a
        // slash at the end. Both have to end as one slash, since the output name is joined
        // directly onto the folder.
        zev::dialog_recorder dialogs({{{chosen}}, {{chosen + "/"}}});
        vel::rooms(*window).saving.choose_output_folder();
        EXPECT_EQ(vel::rooms(*window).editing.output_folder(), chosen + "/");
        EXPECT_EQ(store()->value("path_save").toString(), chosen + "/");
        vel::rooms(*window).saving.choose_output_folder();
        EXPECT_EQ(vel::rooms(*window).editing.output_folder(), chosen + "/");
        ASSERT_EQ(dialogs.requests.size(), 2u);
        EXPECT_EQ(dialogs.requests[0].kind, zev::dialog_request::existing_directory);
        EXPECT_EQ(dialogs.requests[0].caption, "choose directory to save images to");
        // The second dialog opens in the folder that the first one stored.
        EXPECT_EQ(dialogs.requests[1].directory, chosen + "/");
    }

    // Cancelled: nothing changes. A stored folder that is gone starts in Pictures.
    store()->setValue("path_save", "/gone/folder/");
    vel::rooms(*window).editing.set_output_folder("/gone/folder/");
    // A recorder without answers acts as a cancelled dialog. The folder is in both the store and
    // the state beforehand, so a cancel that cleared or replaced either one would show.
    zev::dialog_recorder cancelled;
    vel::rooms(*window).saving.choose_output_folder();
    EXPECT_EQ(vel::rooms(*window).editing.output_folder(), "/gone/folder/");
    EXPECT_EQ(store()->value("path_save").toString(), "/gone/folder/");
    ASSERT_EQ(cancelled.requests.size(), 1u);
    EXPECT_EQ(cancelled.requests[0].directory, QStandardPaths::writableLocation(QStandardPaths::PicturesLocation));
}
}  // namespace
