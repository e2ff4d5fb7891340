#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QPixmap>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include "src/dialogs/vel_dialog_saving.h"
#include "src/document/brush_record.h"
#include "src/document/side_file_keeper.h"
#include "src/document/thumbnail_model.h"
#include "src/document/thumbnail_strip_view.h"
#include "src/pipeline/editing_state.h"
#include "src/views/scene_image.h"
#include "src/views/zev_graphics_view.h"
#include "src/window/main_window.h"
#include "tests/support/window_rooms.h"
#include "src/window/window_environment.h"
#include "tests/document/wait_clock.h"
#include "tests/support/panel_widgets.h"
#include "tests/support/photo_panel_widgets.h"
#include "tests/support/x11_child.h"
#include "tests/support/x11_keys.h"
#include "wire_fixture.h"
#include "tests/window/window_fixture.h"
#include "toolkit/core/named_parameter.h"
#include "toolkit/core/scope.h"
#include "toolkit/files/image_save.h"
#include "toolkit/widgets/button_dark.h"
#include "toolkit/widgets/checkbox.h"
#include "toolkit/widgets/dial.h"
#include "toolkit/widgets/dialogs.h"
#include "toolkit/widgets/keyboard_state.h"
#include "toolkit/widgets/label.h"
#include "toolkit/widgets/message_box.h"
#include "toolkit/widgets/widget_fold.h"

namespace
{
class PhotoPanel : public WindowTest
{
protected:
    void TearDown() override
    {
        zev::set_keyboard_modifiers_source(nullptr);
        WindowTest::TearDown();
    }

    // The panel's switches and lookup-table controls, found by the names
    // the panel gives them.
    struct photo_widgets
    {
        explicit photo_widgets(const MainWindow& window)
            : detect_newcomer(widgets_of(vel::rooms(window).photo).cb_detect_newcomer()),
              auto_save(widgets_of(vel::rooms(window).photo).cb_auto_save()),
              ignore_orientation(widgets_of(vel::rooms(window).photo).cb_ignore_orientation()),
              lut_switch(widgets_of(vel::rooms(window).photo).b_lut_enabled()),
              lut_dial(widgets_of(vel::rooms(window).photo).dial_lut()),
              lut_dial_field(widgets_of(vel::rooms(window).photo).dial_lut_text()),
              lut_file(widgets_of(vel::rooms(window).photo).le_lut_file())
        {
        }
        zev::checkbox& detect_newcomer;
        zev::checkbox& auto_save;
        zev::checkbox& ignore_orientation;
        zev::button_dark& lut_switch;
        zev_dial& lut_dial;
        zev_dial_text& lut_dial_field;
        QLineEdit& lut_file;
    };

    // A percent typed into a dial's field as a user types it: the field of
    // the shown window takes the keyboard, the text goes in, and Return
    // hands it to the dial.
    static void type_percent(MainWindow& window, QLineEdit& field, const QString& percent)
    {
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        field.setFocus();
        ASSERT_TRUE(field.hasFocus());
        field.selectAll();
        QTest::keyClicks(&field, percent);
        QTest::keyClick(&field, Qt::Key_Return);
        EXPECT_FALSE(field.hasFocus());
    }

    // The shift the main view paints, committed from the editing state's.
    static QPoint painted_shift(const MainWindow& window)
    {
        const scene_image* item = vel::rooms(window).viewing.scene_image_main;
        return QPoint(item->committed_shift_x, item->committed_shift_y);
    }

    static void expect_placement(const MainWindow& window, float scale, QPoint shift, const char* what)
    {
        EXPECT_FLOAT_EQ(vel::rooms(window).editing.photo_scale(), scale) << what;
        EXPECT_EQ(vel::rooms(window).editing.photo_shift(), shift) << what;
        EXPECT_EQ(painted_shift(window), shift) << what;
        if (const scene_image* external = vel::rooms(window).screens.external_item())
        {
            EXPECT_EQ(QPoint(external->committed_shift_x, external->committed_shift_y), shift) << what;
        }
        EXPECT_EQ(widgets_of(vel::rooms(window).photo).label_photo_shift_x().text(), QString::number(shift.x())) << what;
        EXPECT_EQ(widgets_of(vel::rooms(window).photo).label_photo_shift_y().text(), QString::number(shift.y())) << what;
    }
};

// The photo field shows the current photo the editing state names; a text
// put into the read-only field by code names no photo.
TEST_F(PhotoPanel, PhotoFieldShowsTheEditingStatesPhotoAndNothingElseWritesIt)
{
    const auto window = make_window();
    QLineEdit* field = &widgets_of(vel::rooms(*window).photo).le_open_file_input();
    QSignalSpy changes(&vel::rooms(*window).editing, &vel::editing_state::photo_path_changed);
    const struct
    {
        const char* how;
        std::function<void(MainWindow&, const QString&)> put;
        QString path;
    } rows[] = {
        {"the model", [](MainWindow& w, const QString& path) { vel::rooms(w).editing.set_photo_path(path); }, "/photos/a.jpg"},
        {"another", [](MainWindow& w, const QString& path) { vel::rooms(w).editing.set_photo_path(path); }, "/photos/b.jpg"},
        {"emptied", [](MainWindow& w, const QString& path) { vel::rooms(w).editing.set_photo_path(path); }, QString()},
    };
    int expected_changes = 0;
    for (const auto& r : rows)
    {
        r.put(*window, r.path);
        EXPECT_EQ(field->text(), r.path) << r.how;
        EXPECT_EQ(vel::rooms(*window).editing.photo_path(), r.path) << r.how;
        EXPECT_EQ(changes.count(), ++expected_changes) << r.how << ": one change for one new path";
        // The same path again changes nothing.
        r.put(*window, r.path);
        EXPECT_EQ(changes.count(), expected_changes) << r.how;
    }
    field->setText("/photos/typed.jpg");
    EXPECT_TRUE(vel::rooms(*window).editing.photo_path().isEmpty());
    // Naming a photo does not make it the photo held.
    vel::rooms(*window).editing.set_photo_path("/photos/c.jpg");
    EXPECT_TRUE(vel::rooms(*window).editing.loaded_photo_path().isEmpty());
}

TEST_F(PhotoPanel, FitCentresThePhotoAlongTheAxisWithRoomToSpare)
{
    const auto window = make_window();
    struct row
    {
        QSize photo;
        QSize background;
        float scale;
        QPoint shift;
    };
    const row rows[] = {
        {{4000, 3000}, {2000, 2000}, 1.0f, {0, 250}},
        {{1000, 2000}, {2000, 2000}, 0.5f, {500, 0}},
        {{2000, 1000}, {2000, 1000}, 1.0f, {0, 0}},
    };
    for (const row& r : rows)
    {
        vel::rooms(*window).pipeline.image_input_rotated = vel::photo_image(r.photo.width(), r.photo.height(), 4);
        vel::rooms(*window).pipeline.image_background = vel::photo_image(r.background.width(), r.background.height(), 4);
        vel::rooms(*window).photo.set_photo_shift(7, 9);
        widgets_of(vel::rooms(*window).photo).b_fit_photo().click();
        expect_placement(*window, r.scale, r.shift, "fit");
        EXPECT_NEAR(widgets_of(vel::rooms(*window).photo).dial_photo_scale().value(), r.scale * 100000, 1);
    }

    // Without a background only the shift goes back to 0.
    vel::rooms(*window).pipeline.image_background = vel::photo_image();
    vel::rooms(*window).editing.set_photo_scale(0.25f);
    vel::rooms(*window).photo.set_photo_shift(40, 50);
    vel::rooms(*window).photo.reset_photo_placement();
    expect_placement(*window, 0.25f, {0, 0}, "no background");
}

TEST_F(PhotoPanel, ScaleChangeKeepsThePhotoCentreAndTheSameScaleDoesNothing)
{
    const auto window = make_window();
    vel::rooms(*window).pipeline.image_input_rotated = vel::photo_image(1000, 500, 4);
    vel::rooms(*window).pipeline.image_background = vel::photo_image(2000, 1000, 4);
    vel::rooms(*window).pipeline.image_result = vel::view_image(1000, 500);
    vel::rooms(*window).photo.set_photo_shift(100, 60);

    // At scale 1 the photo spans 2000 x 1000 background pixels; at 0.5 it
    // spans 1000 x 500 and moves by half the difference.
    vel::rooms(*window).editing.set_photo_scale(0.5f);
    expect_placement(*window, 0.5f, {600, 310}, "half");
    EXPECT_EQ(widgets_of(vel::rooms(*window).photo).dial_photo_scale_text().text(), "50.0%");
    EXPECT_EQ(store()->value("settings_file_last_scale").toInt(), 500000);
    EXPECT_EQ(store()->value("settings_file_last_offset_x").toInt(), 600);
    EXPECT_EQ(store()->value("settings_file_last_offset_y").toInt(), 310);

    store()->remove("settings_file_last_scale");
    vel::rooms(*window).pipeline.document.read_from(vel::read_settled::values);
    vel::rooms(*window).editing.set_photo_scale(0.5f);
    expect_placement(*window, 0.5f, {600, 310}, "again");
    EXPECT_FALSE(vel::rooms(*window).editing.value_changes().changed());
    EXPECT_FALSE(store()->contains("settings_file_last_scale"));

    // Turning the dial is the same road: a right click returns it to its 100 %.
    zev_dial& dial = widgets_of(vel::rooms(*window).photo).dial_photo_scale();
    ASSERT_EQ(dial.default_value, 100);
    QTest::mouseClick(&dial, Qt::RightButton);
    expect_placement(*window, 1.0f, {100, 60}, "dial");
}

// A scale that comes from elsewhere than the dial (a wheel turn in a view,
// a side file read back) is shown and handled as the dial's own.
TEST_F(PhotoPanel, AScaleSetInTheEditingStateTurnsTheDialAndKeepsTheCentre)
{
    const auto window = make_window();
    vel::rooms(*window).pipeline.image_input_rotated = vel::photo_image(1000, 500, 4);
    vel::rooms(*window).pipeline.image_background = vel::photo_image(2000, 1000, 4);
    vel::rooms(*window).pipeline.image_result = vel::view_image(1000, 500);
    vel::rooms(*window).editing.set_photo_shift(QPoint(100, 60));
    vel::rooms(*window).pipeline.document.read_from(vel::read_settled::values);

    vel::rooms(*window).editing.set_photo_scale(0.5f);
    expect_placement(*window, 0.5f, {600, 310}, "from the editing state");
    EXPECT_EQ(widgets_of(vel::rooms(*window).photo).dial_photo_scale_text().text(), "50.0%");
    EXPECT_TRUE(vel::rooms(*window).editing.value_changes().changed());
    EXPECT_EQ(store()->value("settings_file_last_scale").toInt(), 500000);
    EXPECT_EQ(vel::rooms(*window).pipeline.build_controls().output.photo_scale, 0.5f);
    EXPECT_EQ(vel::rooms(*window).pipeline.build_controls().output.photo_shift, QPoint(600, 310));
}

TEST_F(PhotoPanel, ShiftArrowsStepByTheModifiersAndMoveBothItemsAlike)
{
    const auto window = make_window();
    struct row
    {
        Qt::KeyboardModifiers held;
        int step;
    };
    const row rows[] = {
        {Qt::NoModifier, 1},
        {Qt::ShiftModifier, 10},
        {Qt::ControlModifier, 100},
        {Qt::AltModifier, 500},
        {Qt::AltModifier | Qt::ControlModifier, 500},
    };
    for (const row& r : rows)
    {
        zev::set_keyboard_modifiers_source([held = r.held] { return held; });
        const QPoint before = vel::rooms(*window).editing.photo_shift();
        widgets_of(vel::rooms(*window).photo).b_shift_right().click();
        widgets_of(vel::rooms(*window).photo).b_shift_down().click();
        EXPECT_EQ(vel::rooms(*window).editing.photo_shift(), before + QPoint(r.step, r.step)) << int(r.held);
        widgets_of(vel::rooms(*window).photo).b_shift_left().click();
        widgets_of(vel::rooms(*window).photo).b_shift_up().click();
        widgets_of(vel::rooms(*window).photo).b_shift_up().click();
        EXPECT_EQ(vel::rooms(*window).editing.photo_shift(), before + QPoint(0, -r.step)) << int(r.held);
        EXPECT_EQ(painted_shift(*window), vel::rooms(*window).editing.photo_shift());
    }
    EXPECT_EQ(store()->value("settings_file_last_offset_y").toInt(), vel::rooms(*window).editing.photo_shift().y());

    // A modifier let go between two readings cannot part the items: one
    // reading per click.
    int readings = 0;
    zev::set_keyboard_modifiers_source([&readings] {
        return ++readings % 2 ? Qt::KeyboardModifiers(Qt::ShiftModifier) : Qt::KeyboardModifiers(Qt::NoModifier);
    });
    const QPoint before = vel::rooms(*window).editing.photo_shift();
    widgets_of(vel::rooms(*window).photo).b_shift_right().click();
    EXPECT_EQ(vel::rooms(*window).editing.photo_shift(), before + QPoint(10, 0));
    EXPECT_EQ(painted_shift(*window), vel::rooms(*window).editing.photo_shift());
    EXPECT_EQ(widgets_of(vel::rooms(*window).photo).label_photo_shift_x().text(), QString::number(before.x() + 10));
}

// The settings keep the shift the labels show, which a side file read back
// leaves as it was and an arrow shows anew only on its axis; the scale they
// keep is the editing state's, as the dial shows it.
TEST_F(PhotoPanel, TheStoredOffsetsAreTheShiftTheLabelsShowStaleOrNot)
{
    auto window = make_window();
    const auto stored_placement = [&window] {
        vel::rooms(*window).settings.save_settings();
        return std::make_pair(QPoint(store()->value("settings_file_last_offset_x").toInt(),
                                     store()->value("settings_file_last_offset_y").toInt()),
                              store()->value("settings_file_last_scale").toInt());
    };
    const auto labels = [&window] {
        return QPoint(widgets_of(vel::rooms(*window).photo).label_photo_shift_x().text().toInt(),
                      widgets_of(vel::rooms(*window).photo).label_photo_shift_y().text().toInt());
    };
    zev::set_keyboard_modifiers_source([] { return Qt::KeyboardModifiers(Qt::ShiftModifier); });
    widgets_of(vel::rooms(*window).photo).b_shift_right().click();
    ASSERT_EQ(vel::rooms(*window).editing.photo_shift(), QPoint(10, 0));
    EXPECT_EQ(stored_placement(), std::make_pair(QPoint(10, 0), 1000000));

    // A side file's shift (at the same scale) moves the photo, not the labels.
    namespace number = vel::record_number;
    vel::brush_record record = vel::rooms(*window).side_files.capture_brush_state(false);
    record.numbers[number::photo_shift_x] = 40;
    record.numbers[number::photo_shift_y] = -30;
    vel::rooms(*window).side_files.apply_brush_record(record);
    ASSERT_EQ(vel::rooms(*window).editing.photo_shift(), QPoint(40, -30));
    EXPECT_EQ(labels(), QPoint(10, 0));
    EXPECT_EQ(stored_placement(), std::make_pair(QPoint(10, 0), 1000000));

    // An arrow shows the axis it moved; the other keeps its stale text.
    widgets_of(vel::rooms(*window).photo).b_shift_down().click();
    ASSERT_EQ(vel::rooms(*window).editing.photo_shift(), QPoint(40, -20));
    EXPECT_EQ(labels(), QPoint(10, -20));
    EXPECT_EQ(stored_placement(), std::make_pair(QPoint(10, -20), 1000000));

    // A new scale shows both; the dial's range bounds the stored scale.
    vel::rooms(*window).editing.set_photo_scale(25.0f);
    EXPECT_EQ(labels(), QPoint(40, -20));
    EXPECT_EQ(stored_placement(), std::make_pair(QPoint(40, -20), 10000000));
    vel::rooms(*window).editing.set_photo_scale(0.5f);
    EXPECT_EQ(stored_placement(), std::make_pair(QPoint(40, -20), 500000));

    // The next start reopens them into the editing state; the dial and the
    // labels show them.
    window.reset();
    const auto reopened = make_window();
    EXPECT_FLOAT_EQ(vel::rooms(*reopened).editing.photo_scale(), 0.5f);
    EXPECT_EQ(vel::rooms(*reopened).editing.photo_shift(), QPoint(40, -20));
    EXPECT_EQ(vel::rooms(*reopened).editing.shown_photo_shift(), QPoint(40, -20));
    EXPECT_EQ(widgets_of(vel::rooms(*reopened).photo).dial_photo_scale().value(), 50000);
    EXPECT_EQ(widgets_of(vel::rooms(*reopened).photo).label_photo_shift_x().text(), "40");
    EXPECT_EQ(widgets_of(vel::rooms(*reopened).photo).label_photo_shift_y().text(), "-20");
}

TEST_F(PhotoPanel, PhotoStepRunsOneUpdateAndAFailedStepKeepsTheUnsavedMarks)
{
    const auto window = make_window();
    const photo_widgets panel(*window);
    for (const auto step : {click_previous_photo, click_next_photo})
        for (const bool unsaved : {true, false})
        {
            vel::rooms(*window).pipeline.document.take_as_changed(unsaved);
            const long long updates = vel::rooms(*window).image_update_count;
            step(*window);  // the step finds no folder: it fails
            EXPECT_FALSE(vel::rooms(*window).pipeline.image_updates_held());
            EXPECT_EQ(vel::rooms(*window).editing.value_changes().changed(), unsaved) << "the dial's echo marks nothing";
            EXPECT_EQ(vel::rooms(*window).pipeline.document.planes_changed(), unsaved);
            EXPECT_EQ(vel::rooms(*window).image_update_count, updates + 1);
        }

    // An intensity that a photo's state set takes effect.
    panel.lut_switch.click();
    ASSERT_FALSE(panel.lut_switch.isChecked());
    vel::rooms(*window).editing.set_edit(&vel::photo_edits::lut_dial, 40000);
    click_next_photo(*window);
    EXPECT_TRUE(panel.lut_switch.isChecked());
    EXPECT_FLOAT_EQ(store()->value("dial_lut").toFloat(), 40.0f);
}

// Ctrl+Right pressed as soon as each photo first shows, while its step is
// still loading what belongs to it: every press is carried out, one after
// the other, none lost and none run inside another.
TEST_F(PhotoPanel, StepKeysPressedRightAfterEachFirstPaintAreAllCarriedOut)
{
    clear_pending_quit();
    vel::set_document_wait_clock(ticking_wait_clock());
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QStringList names{"p0.png", "p1.png", "p2.png", "p3.png", "p4.png", "p5.png"};
    for (int i = 0; i < names.size(); ++i)
    {
        QImage image(64 + 8 * i, 48, QImage::Format_RGB32);
        image.fill(QColor(40 * i, 90, 200 - 30 * i));
        ASSERT_TRUE(image.save(QDir(folder.path()).filePath(names[i])));
    }
    const auto window = make_window();
    vel::rooms(*window).browser.load_photo(QDir(folder.path()).filePath(names[0]),
                                vel::photo_load::update_images | vel::photo_load::with_brush);
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), 60000));

    // The key goes into the window's event queue, as the platform puts it,
    // when a photo other than the last painted one is painted.
    QStringList painted;
    int pressed_while_busy = 0;
    const int presses = 4;
    struct paint_watch : QObject
    {
        std::function<void()> on_paint;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Paint)
                on_paint();
            return false;
        }
    } watch;
    watch.on_paint = [&] {
        const QString shown = QFileInfo(vel::rooms(*window).pipeline.editing.loaded_photo_path()).fileName();
        if (shown.isEmpty() || (!painted.isEmpty() && painted.back() == shown))
            return;
        painted << shown;
        if (painted.size() > presses)
            return;
        if (vel::rooms(*window).operations.running())
            ++pressed_while_busy;
        QCoreApplication::postEvent(window.get(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Right, Qt::ControlModifier));
        QCoreApplication::postEvent(window.get(), new QKeyEvent(QEvent::KeyRelease, Qt::Key_Right, Qt::ControlModifier));
    };
    vel::rooms(*window).viewing.view_main->viewport()->installEventFilter(&watch);
    vel::rooms(*window).viewing.view_main->viewport()->update();
    const QString last = QDir(folder.path()).filePath(names[presses]);
    EXPECT_TRUE(QTest::qWaitFor([&] { return vel::rooms(*window).pipeline.editing.loaded_photo_path() == last && !vel::rooms(*window).operations.running(); },
                                60000))
        << painted.join(' ').toStdString();
    // Nothing more follows: every press made exactly one step. The keys
    // still queued, and what they start, are delivered first.
    for (int round = 0; round < 10; ++round)
    {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return !vel::rooms(*window).operations.running(); }, 60000));
    vel::rooms(*window).viewing.view_main->viewport()->removeEventFilter(&watch);
    EXPECT_EQ(vel::rooms(*window).pipeline.editing.loaded_photo_path(), last);
    EXPECT_EQ(painted, names.mid(0, presses + 1)) << pressed_while_busy << " pressed while a step ran";
    EXPECT_EQ(vel::rooms(*window).operations.owed_photo_steps(), 0);
    vel::set_document_wait_clock({});
}

// A step back to a photo whose side file sets its rotation and fader again
// holds the updates the restored values ask for and composes once, at its
// end; every update it runs reads one snapshot of the control values, built
// for it by the pipeline.
TEST_F(PhotoPanel, OneStepComposesOnceFromOneSnapshotOfTheControlsPerUpdate)
{
    clear_pending_quit();
    vel::set_document_wait_clock(ticking_wait_clock());
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QStringList names{"p0.png", "p1.png"};
    for (int i = 0; i < names.size(); ++i)
    {
        QImage image(64 + 8 * i, 48, QImage::Format_RGB32);
        image.fill(QColor(60 * i, 90, 200 - 40 * i));
        ASSERT_TRUE(image.save(QDir(folder.path()).filePath(names[i])));
    }
    const QString first = QDir(folder.path()).filePath(names[0]);
    const QString second = QDir(folder.path()).filePath(names[1]);
    const auto window = make_window();
    vel::rooms(*window).browser.load_photo(first, vel::photo_load::update_images | vel::photo_load::with_brush);
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    const auto step_to = [&](Qt::Key key, const QString& target) {
        QTest::keyClick(window.get(), key, Qt::ControlModifier);
        return QTest::qWaitFor(
            [&] { return vel::rooms(*window).pipeline.editing.loaded_photo_path() == target && !vel::rooms(*window).operations.running(); },
            20000);
    };

    // The first photo's edits go to its side file as the step leaves it.
    vel::rooms(*window).manipulations.set_rotation(2.5f);
    vel::rooms(*window).editing.set_edit(&vel::photo_edits::background_blur, 40);
    ASSERT_TRUE(step_to(Qt::Key_Right, second));
    ASSERT_TRUE(QFileInfo::exists(QDir(folder.path()).filePath("p0.brush")));

    // Each update counted as it starts: with its own record or not.
    std::vector<bool> seen;
    vel::window_rooms::update_observer = [&](const vel::update_images_parameters* params, bool) {
        seen.push_back(params == nullptr);
    };
    const zev::scope_exit forget([] { vel::window_rooms::update_observer = nullptr; });
    const long long snapshots = vel::rooms(*window).pipeline.controls_built();
    ASSERT_TRUE(step_to(Qt::Key_Left, first)) << "the step back is carried out";
    vel::window_rooms::update_observer = nullptr;

    EXPECT_EQ(vel::rooms(*window).editing.edits().rotation, 2.5f) << "the side file set the rotation again";
    EXPECT_EQ(vel::rooms(*window).editing.edits().background_blur, 40);
    const auto whole = std::count(seen.begin(), seen.end(), true);
    EXPECT_EQ(whole, 1) << "the whole updates asked on the way are held for the step's end";
    ASSERT_FALSE(seen.empty());
    EXPECT_TRUE(seen.back()) << "the step ends with its composition";
    // One snapshot per update run: each update builds its own, the record of
    // the side file the step writes shares its preview's.
    EXPECT_EQ(vel::rooms(*window).pipeline.controls_built() - snapshots, static_cast<long long>(seen.size()));
    EXPECT_EQ(vel::rooms(*window).pipeline.update_controls().rotation_dial, 2500);
    EXPECT_EQ(vel::rooms(*window).pipeline.update_controls().background_blur, 40);
    vel::set_document_wait_clock({});
}

// With "Auto Save" ticked each step saves the photo it leaves behind the
// application-modal saving dialog. Ctrl+Right pressed while that save runs
// goes where the platform sends keys, the window that has the keyboard: every
// press is a step carried out after the running one, and once the dialog has
// hidden the window has the keyboard again.
TEST_F(PhotoPanel, StepKeysPressedWhileTheAutomaticSaveRunsAreAllCarriedOut)
{
    clear_pending_quit();
    vel::set_document_wait_clock(ticking_wait_clock());
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QStringList names{"p0.png", "p1.png", "p2.png", "p3.png", "p4.png", "p5.png"};
    for (int i = 0; i < names.size(); ++i)
    {
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(QColor(40 * i, 90, 200 - 30 * i));
        ASSERT_TRUE(image.save(QDir(folder.path()).filePath(names[i])));
    }
    const auto window = make_window();
    vel::rooms(*window).browser.load_photo(QDir(folder.path()).filePath(names[0]),
                                vel::photo_load::update_images | vel::photo_load::with_brush);
    vel::rooms(*window).editing.set_output_folder(QDir(folder.path()).filePath("out") + "/");
    window->update_output_file_name();
    vel::rooms(*window).editing.set_edit(&vel::photo_edits::auto_save, true);
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // The first photo's AI mask in (subject but for one pixel): its output
    // is written when the first step leaves it.
    vel::plane ai_mask(64, 48);
    ai_mask.fill(zev::pixel_w{{255}});
    ai_mask.impl.data[0][0] = 0;
    vel::rooms(*window).pipeline.document.read_ai_mask(ai_mask);
    vel::rooms(*window).pipeline.image_mask_rotated = ai_mask;
    vel::rooms(*window).pipeline.ai_mask_present = true;
    vel::rooms(*window).pipeline.ai_shadow_present = true;

    // The keys reach the window that has the keyboard, as the platform's do;
    // with none, a key is lost.
    int lost = 0;
    const auto press_step_key = [&lost] {
        if (QWindow* focus = QGuiApplication::focusWindow())
            QTest::keyClick(focus, Qt::Key_Right, Qt::ControlModifier);
        else
            ++lost;
    };
    // The first output written (a side file is written before it) is the
    // moment of the presses.
    const QString out = QDir(folder.path()).filePath("out");
    int output_writes = 0;
    bool dialog_shown_at_presses = false;
    const zev::tag_writer earlier = zev::set_tag_writer([&](const QString& file, const exif_tag_map&) {
        if (file.startsWith(out) && output_writes++ == 0)
        {
            dialog_shown_at_presses = vel::rooms(*window).outputs.dialog_saving != nullptr &&
                                      vel::rooms(*window).outputs.dialog_saving->isVisible();
            for (int press = 0; press < 3; ++press)
                press_step_key();
        }
        return true;
    });
    press_step_key();
    const QString fourth = QDir(folder.path()).filePath(names[4]);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return vel::rooms(*window).pipeline.editing.loaded_photo_path() == fourth && !vel::rooms(*window).operations.running(); }, 20000))
        << vel::rooms(*window).pipeline.editing.loaded_photo_path().toStdString();
    EXPECT_GT(output_writes, 0) << "the automatic save wrote the outputs";
    EXPECT_TRUE(dialog_shown_at_presses);
    EXPECT_EQ(vel::rooms(*window).operations.owed_photo_steps(), 0);

    // The dialog has hidden: the next key reaches the window.
    ASSERT_TRUE(vel::rooms(*window).outputs.dialog_saving != nullptr);
    EXPECT_FALSE(vel::rooms(*window).outputs.dialog_saving->isVisible());
    EXPECT_EQ(QGuiApplication::focusWindow(), window->windowHandle());
    press_step_key();
    const QString fifth = QDir(folder.path()).filePath(names[5]);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return vel::rooms(*window).pipeline.editing.loaded_photo_path() == fifth && !vel::rooms(*window).operations.running(); }, 20000))
        << vel::rooms(*window).pipeline.editing.loaded_photo_path().toStdString();
    EXPECT_EQ(lost, 0);
    zev::set_tag_writer(earlier);
    vel::rooms(*window).editing.set_edit(&vel::photo_edits::auto_save, false);
    vel::set_document_wait_clock({});
}

// Set in the run of the next test under Xvfb.
const char step_keys_x11_variable[] = "VELTRIM_STEP_KEYS_X11_CHILD";

// Ctrl+Right at a file that cannot be read, Cancel in "Couldn't open": the
// photo shown stays current and its tile keeps the frame, and the next
// Ctrl+Right goes past the file that failed instead of trying it again.
TEST_F(PhotoPanel, StepKeysGetPastAFileThatCannotBeRead)
{
    clear_pending_quit();
    vel::set_document_wait_clock(ticking_wait_clock());
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString a = QDir(folder.path()).filePath("a.png");
    const QString bad = QDir(folder.path()).filePath("b.png");
    const QString c = QDir(folder.path()).filePath("c.png");
    for (const QString& path : {a, c})
    {
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(QColor(30, 140, 200));
        ASSERT_TRUE(image.save(path));
    }
    {
        QFile broken(bad);
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        broken.write("no picture in here");
    }
    const auto window = make_window();
    vel::rooms(*window).browser.load_photo(a, vel::photo_load::update_images | vel::photo_load::with_brush);
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // Run again under Xvfb, the keys are pressed on the X server's keyboard.
    const bool real_keys = x11_child::is_child(step_keys_x11_variable);
    if (real_keys)
    {
        ASSERT_TRUE(x11_keys::wait_for_keyboard(window->winId()));
    }
    vel::thumbnail_strip_view& strip = *vel::rooms(*window).thumbnail_strip;

    // The box over the window has the window paint itself again beneath it,
    // the strip included; then Cancel.
    int boxes = 0;
    QStringList titles;
    const zev::message_box::responder earlier = zev::message_box::set_responder([&](zev::message_box& box) {
        ++boxes;
        titles << box.windowTitle();
        strip.viewport()->repaint();
        return int(QMessageBox::Cancel);
    });
    const auto press = [&](Qt::Key key) {
        if (real_keys)
        {
            ASSERT_TRUE(x11_keys::press(key == Qt::Key_Right ? "ctrl+Right" : "ctrl+Left"));
        }
        else
        {
            QWindow* focus = QGuiApplication::focusWindow();
            ASSERT_NE(focus, nullptr);
            QTest::keyClick(focus, key, Qt::ControlModifier);
        }
        EXPECT_TRUE(QTest::qWaitFor([&] { return !vel::rooms(*window).operations.running(); }, 20000));
        QTest::qWait(20);
    };
    // The tile's frame as it is on the screen: the strip's own left edge.
    const auto framed_on_screen = [&](const QString& photo) {
        const int row = strip.model_of_photos().row_of(photo);
        EXPECT_GE(row, 0) << photo.toStdString();
        const QRect tile = strip.visualRect(strip.model_of_photos().index(row));
        const QPoint at = strip.viewport()->mapTo(window.get(), tile.topLeft() + QPoint(0, 40));
        const QImage screen = window->screen()->grabWindow(window->winId()).toImage();
        return screen.pixel(at) == qRgb(198, 213, 210);
    };

    press(Qt::Key_Right);
    EXPECT_EQ(boxes, 1);
    EXPECT_TRUE(titles.value(0).startsWith("Error: Couldn't open b")) << titles.join('|').toStdString();
    EXPECT_EQ(vel::rooms(*window).pipeline.editing.loaded_photo_path(), a);
    EXPECT_EQ(vel::rooms(*window).editing.photo_path(), a);
    EXPECT_TRUE(framed_on_screen(a));
    EXPECT_FALSE(framed_on_screen(bad));

    // The next press in the same direction goes past the file that failed.
    press(Qt::Key_Right);
    EXPECT_EQ(boxes, 1) << titles.join('|').toStdString();
    EXPECT_EQ(vel::rooms(*window).pipeline.editing.loaded_photo_path(), c);
    EXPECT_TRUE(framed_on_screen(c));
    EXPECT_FALSE(framed_on_screen(a));

    // Back from c the file is tried again, Cancel keeps c, and the press
    // after it reaches a.
    press(Qt::Key_Left);
    EXPECT_EQ(boxes, 2);
    EXPECT_EQ(vel::rooms(*window).pipeline.editing.loaded_photo_path(), c);
    press(Qt::Key_Left);
    EXPECT_EQ(boxes, 2);
    EXPECT_EQ(vel::rooms(*window).pipeline.editing.loaded_photo_path(), a);
    // A press the other way after a failed step starts from the photo shown:
    // from a backwards, round the folder's end, to c.
    press(Qt::Key_Right);
    EXPECT_EQ(boxes, 3);
    EXPECT_EQ(vel::rooms(*window).pipeline.editing.loaded_photo_path(), a);
    press(Qt::Key_Left);
    EXPECT_EQ(boxes, 3);
    EXPECT_EQ(vel::rooms(*window).pipeline.editing.loaded_photo_path(), c);
    // Nothing of a or c went to the unreadable file's name.
    EXPECT_FALSE(QFileInfo::exists(QDir(folder.path()).filePath("b.brush")));
    zev::message_box::set_responder(earlier);
    vel::set_document_wait_clock({});
}

// The same steps with Ctrl+Right and Ctrl+Left pressed on the keyboard of a
// real X server, the window on the xcb platform.
TEST(PhotoPanelOnX11, StepKeysGetPastAFileThatCannotBeRead)
{
    const x11_child::verdict verdict = x11_child::run(
        step_keys_x11_variable, QStringLiteral("PhotoPanel.StepKeysGetPastAFileThatCannotBeRead"), QStringLiteral("1600x1000"), 240);
    if (!verdict.ran)
        GTEST_SKIP() << "xvfb-run is not installed";
    EXPECT_TRUE(verdict.passed) << verdict.output.constData();
}

// Started with the logging rules that quiet the debug and information
// lines, stepping prints nothing per step: no timings, no update values, no
// lines the decoder printed; only warnings would still come.
TEST_F(PhotoPanel, StepsUnderTheQuietingRulesPrintNothingPerStep)
{
    clear_pending_quit();
    vel::set_document_wait_clock(ticking_wait_clock());
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QStringList names{"p0.png", "p1.png", "p2.png"};
    for (int i = 0; i < names.size(); ++i)
    {
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(QColor(60 * i, 90, 200 - 40 * i));
        ASSERT_TRUE(image.save(QDir(folder.path()).filePath(names[i])));
    }
    const auto window = make_window();
    vel::rooms(*window).browser.load_photo(QDir(folder.path()).filePath(names[0]),
                                vel::photo_load::update_images | vel::photo_load::with_brush);
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QTest::qWait(50);

    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false"));
    testing::internal::CaptureStdout();
    for (int step = 1; step < names.size(); ++step)
    {
        QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Right, Qt::ControlModifier);
        const QString shown = QDir(folder.path()).filePath(names[step]);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return vel::rooms(*window).pipeline.editing.loaded_photo_path() == shown && !vel::rooms(*window).operations.running(); },
            20000));
    }
    QTest::qWait(50);
    const QString printed = QString::fromStdString(testing::internal::GetCapturedStdout());
    QLoggingCategory::setFilterRules(QString());
    for (const QString& line : printed.split('\n', Qt::SkipEmptyParts))
        EXPECT_TRUE(line.startsWith("Warning: ")) << line.toStdString();
    vel::set_document_wait_clock({});
}

TEST_F(PhotoPanel, LookupTableOpenRemoveSwitchAndIntensity)
{
    const auto window = make_window();
    const photo_widgets panel(*window);
    store()->setValue("photo_path", "/photos/");
    vel::rooms(*window).editing.set_edit(&vel::photo_edits::lut_path, QString("/tables/warm.cube"));
    store()->setValue("path_lut", "/tables/warm.cube");
    vel::rooms(*window).luts.lut.reset(0.5f);

    // Cancel keeps the table.
    {
        zev::dialog_recorder dialogs;
        vel::rooms(*window).photo.open_lut();
        ASSERT_EQ(dialogs.requests.size(), 1u);
        EXPECT_EQ(dialogs.requests[0].caption, "Open Lookup Table");
        EXPECT_EQ(dialogs.requests[0].filter, "LUT Files (*.cube *.3dl *.zevlut)");
        EXPECT_EQ(dialogs.requests[0].directory, "/tables/warm.cube");
    }
    EXPECT_EQ(panel.lut_file.text(), "/tables/warm.cube");
    EXPECT_EQ(store()->value("path_lut").toString(), "/tables/warm.cube");
    EXPECT_FLOAT_EQ(vel::rooms(*window).luts.lut.sample(255, 255, 255).red, 0.5f);

    // A chosen file is stored and loaded.
    QTemporaryDir tables;
    const QString cold = tables.filePath("cold.cube");
    {
        QFile file(cold);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n");
    }
    {
        zev::dialog_recorder dialogs({{{cold}}});
        calls.clear();
        vel::rooms(*window).photo.open_lut();
    }
    EXPECT_EQ(store()->value("path_lut").toString(), cold);
    EXPECT_EQ(panel.lut_file.text(), cold);

    // Remove: the identity, no full table (its memory given back) and no path.
    ASSERT_EQ(vel::rooms(*window).pipeline.lut_full.size(), zev::lut_rgba_variable::packed_entry_count);
    vel::rooms(*window).pipeline.document.read_from(vel::read_settled::values);
    widgets_of(vel::rooms(*window).photo).b_remove_lut().click();
    EXPECT_TRUE(panel.lut_file.text().isEmpty());
    EXPECT_EQ(store()->value("path_lut").toString(), "");
    EXPECT_TRUE(vel::rooms(*window).editing.value_changes().changed());
    EXPECT_FLOAT_EQ(vel::rooms(*window).luts.lut.sample(255, 255, 255).red, 1.0f);
    EXPECT_EQ(vel::rooms(*window).pipeline.lut_full.capacity(), 0u);

    // Off, then turning the intensity switches the table on again.
    panel.lut_switch.click();
    EXPECT_FALSE(vel::rooms(*window).editing.edits().lut_enabled);
    EXPECT_TRUE(store()->value("lut_disabled").toBool());
    type_percent(*window, panel.lut_dial_field, "30");
    EXPECT_TRUE(panel.lut_switch.isChecked());
    EXPECT_TRUE(vel::rooms(*window).editing.edits().lut_enabled);
    EXPECT_FALSE(store()->value("lut_disabled").toBool());
    EXPECT_FLOAT_EQ(store()->value("dial_lut").toFloat(), 30.0f);
    EXPECT_EQ(panel.lut_dial_field.text(), "30.0%");

    // The pipeline sees the table only while it is on and named.
    vel::rooms(*window).editing.set_edit(&vel::photo_edits::lut_path, QString("/tables/cold.3dl"));
    EXPECT_TRUE(vel::rooms(*window).pipeline.build_controls().lut_loaded);
    EXPECT_EQ(vel::rooms(*window).pipeline.build_controls().lut_position, 30000);
    panel.lut_switch.click();
    EXPECT_FALSE(vel::rooms(*window).pipeline.build_controls().lut_loaded);
}

TEST_F(PhotoPanel, StartStateFromTheStore)
{
    {
        const auto window = make_window();
        const photo_widgets panel(*window);
        EXPECT_FALSE(panel.detect_newcomer.isChecked());
        EXPECT_FALSE(panel.auto_save.isChecked());
        EXPECT_FALSE(panel.ignore_orientation.isChecked());
        EXPECT_TRUE(panel.lut_switch.isChecked());
        EXPECT_TRUE(vel::rooms(*window).editing.edits().lut_enabled);
        // Built at 100 %, shown at the stored 0 % after the start.
        EXPECT_EQ(panel.lut_dial.value(), 0);
        EXPECT_EQ(panel.lut_dial_field.text(), "0.00%");
        for (QWidget* placement : photo_placement_widgets(*window))
            EXPECT_TRUE(placement->isHidden());

        panel.detect_newcomer.click();
        panel.auto_save.click();
        panel.ignore_orientation.click();
        panel.lut_switch.click();
        type_percent(*window, panel.lut_dial_field, "60");
        panel.lut_switch.click();
    }
    EXPECT_TRUE(store()->value("detect_newcomer").toBool());
    EXPECT_TRUE(store()->value("auto_save").toBool());
    EXPECT_TRUE(store()->value("ignore_orientation").toBool());
    EXPECT_TRUE(store()->value("lut_disabled").toBool());
    const auto window = make_window();
    const photo_widgets panel(*window);
    EXPECT_TRUE(panel.detect_newcomer.isChecked());
    EXPECT_TRUE(panel.auto_save.isChecked());
    EXPECT_TRUE(panel.ignore_orientation.isChecked());
    EXPECT_FALSE(panel.lut_switch.isChecked());
    EXPECT_FALSE(vel::rooms(*window).editing.edits().lut_enabled);
    EXPECT_EQ(panel.lut_dial.value(), 60000);
}

TEST_F(PhotoPanel, OrientationSwitchEmptiesTheImageBuffer)
{
    const auto window = make_window();
    vel::rooms(*window).images_buffer.byte_budget = 1 << 20;
    vel::rooms(*window).images_buffer.memory_status = [] { return zev::memory_status{1000, 1000, 0}; };
    vel::rooms(*window).images_buffer.store(vel::photo_image(16, 16, 4), QCoreApplication::applicationFilePath(),
                                {vel::file_identity::of(QCoreApplication::applicationFilePath()), QString()}, 0);
    ASSERT_EQ(vel::rooms(*window).images_buffer.entries().size(), 1u);
    widgets_of(vel::rooms(*window).photo).cb_ignore_orientation().click();
    EXPECT_TRUE(vel::rooms(*window).images_buffer.entries().empty());
}

TEST_F(PhotoPanel, RemoteModeChecksBoxesButWritesNoKeys)
{
    store()->setValue("detect_newcomer", false);
    store()->setValue("auto_save", true);
    store()->setValue("ignore_orientation", true);
    vel::main_window_environment().remote_endpoint = wire::free_name_in_band(wire::port_band::bound_at_once);
    set_arguments({"veltrim", "--enable-remote"});
    const auto window = make_window();
    const photo_widgets panel(*window);
    ASSERT_TRUE(zev::named_parameter<bool>::get("in_remote_mode", false));
    EXPECT_TRUE(panel.detect_newcomer.isChecked());
    EXPECT_FALSE(panel.auto_save.isChecked());
    EXPECT_TRUE(panel.ignore_orientation.isChecked());

    vel::rooms(*window).images_buffer.byte_budget = 1 << 20;
    vel::rooms(*window).images_buffer.store(vel::photo_image(16, 16, 4), QCoreApplication::applicationFilePath(),
                                {vel::file_identity::of(QCoreApplication::applicationFilePath()), QString()}, 0);
    panel.detect_newcomer.click();
    panel.auto_save.click();
    panel.ignore_orientation.click();
    EXPECT_FALSE(panel.detect_newcomer.isChecked());
    EXPECT_TRUE(panel.auto_save.isChecked());
    EXPECT_TRUE(vel::rooms(*window).editing.edits().auto_save);
    EXPECT_TRUE(vel::rooms(*window).images_buffer.entries().empty());
    EXPECT_FALSE(store()->value("detect_newcomer").toBool());
    EXPECT_TRUE(store()->value("auto_save").toBool());
    EXPECT_TRUE(store()->value("ignore_orientation").toBool());
    vel::rooms(*window).editing.set_edit(&vel::photo_edits::auto_save, false);
}
// Restored values show in the panel's widgets; a widget set by code alone
// (not by the user's hand) leaves the editing state as it was.
TEST_F(PhotoPanel, RestoredValuesShowAndAWidgetSetByCodeWritesNothing)
{
    store()->setValue("dial_lut", 35.0);
    store()->setValue("lut_disabled", true);
    store()->setValue("auto_save", true);
    store()->setValue("ignore_orientation", true);
    const auto window = make_window();
    const photo_widgets panel(*window);
    EXPECT_EQ(panel.lut_dial.value(), 35000);
    EXPECT_EQ(panel.lut_dial_field.text(), "35.0%");
    EXPECT_FALSE(panel.lut_switch.isChecked());
    EXPECT_TRUE(panel.auto_save.isChecked());
    EXPECT_TRUE(panel.ignore_orientation.isChecked());
    EXPECT_FALSE(panel.detect_newcomer.isChecked());

    const vel::photo_edits before = vel::rooms(*window).editing.edits();
    panel.lut_dial.setValue(10000);
    panel.lut_dial.set_value(20, false);
    panel.lut_switch.setChecked(true);
    panel.auto_save.setChecked(false);
    panel.ignore_orientation.setChecked(false);
    panel.detect_newcomer.setChecked(true);
    panel.lut_file.setText("/tables/set_by_code.cube");
    const vel::photo_edits& now = vel::rooms(*window).editing.edits();
    EXPECT_EQ(now.lut_dial, 35000);
    EXPECT_EQ(now.lut_enabled, before.lut_enabled);
    EXPECT_TRUE(now.auto_save);
    EXPECT_TRUE(now.ignore_orientation);
    EXPECT_FALSE(now.detect_newcomer);
    EXPECT_TRUE(now.lut_path.isEmpty());

    // The state set again: the widgets come back to it.
    vel::rooms(*window).editing.set_edit(&vel::photo_edits::lut_dial, 50000);
    vel::rooms(*window).editing.set_edit(&vel::photo_edits::detect_newcomer, true);
    vel::rooms(*window).editing.set_edit(&vel::photo_edits::detect_newcomer, false);
    EXPECT_EQ(panel.lut_dial.value(), 50000);
    EXPECT_FALSE(panel.detect_newcomer.isChecked());
}

}  // namespace
