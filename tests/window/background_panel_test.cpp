#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "src/document/document_wait_clock.h"
#include "src/document/side_file.h"
#include "src/pipeline/editing_state.h"
#include "src/settings/settings_keys.h"
#include "src/views/zev_graphics_view.h"
#include "src/window/main_window.h"
#include "tests/support/window_rooms.h"
#include "tests/document/wait_clock.h"
#include "tests/support/photo_panel_widgets.h"
#include "tests/window/window_fixture.h"
#include "toolkit/widgets/button_dark.h"
#include "toolkit/widgets/fader.h"
#include "toolkit/widgets/label.h"
#include "toolkit/widgets/radio.h"
#include "toolkit/widgets/widget_fold.h"
#include "tests/support/fader_drag.h"
#include "tests/support/panel_widgets.h"

namespace
{
class BackgroundPanel : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        window = make_window();
        // The start-up's queued click of the stored type (timers do not run).
        QCoreApplication::sendPostedEvents();
    }
    void TearDown() override
    {
        window.reset();
        WindowTest::TearDown();
    }
    vel::background_kind mode() const { return vel::rooms(*window).editing.background(); }
    // A loaded background, as background loading leaves the panel.
    void load_background(int width, int height)
    {
        vel::rooms(*window).pipeline.image_background = vel::photo_image(width, height, 4);
        vel::rooms(*window).background.show_image_type();
    }
    float zoom() const { return static_cast<float>(vel::rooms(*window).viewing.view_main->transform().m11() * 100); }
    QPoint view_middle() const
    {
        const QWidget* viewport = vel::rooms(*window).viewing.view_main->viewport();
        return QPoint(viewport->width() / 2, viewport->height() / 2);
    }

    std::unique_ptr<MainWindow> window;
};

// On a first start the faders and their fields show the values the editing
// state starts at; building the panel changed none of them.
TEST_F(BackgroundPanel, AFirstStartShowsTheEditingStatesStartValues)
{
    const auto panel = widgets_of(vel::rooms(*window).background);
    const struct
    {
        const char* name;
        zev::fader_normal& fader;
        QLineEdit& field;
        int vel::photo_edits::*value;
        int start;
    } cases[] = {
        {"background blur", panel.fader_background_blur(), panel.le_background_blur(),
         &vel::photo_edits::background_blur, 5},
        {"tinting", panel.fader_tinting(), panel.le_tinting(), &vel::photo_edits::tinting, 0},
        {"shadow strength", panel.fader_shadow_strength(), panel.le_shadow_strength(),
         &vel::photo_edits::shadow_strength, 88},
    };
    for (const auto& each : cases)
    {
        SCOPED_TRACE(each.name);
        EXPECT_EQ(vel::rooms(*window).editing.edits().*each.value, each.start);
        EXPECT_EQ(each.fader.value(), each.start);
        EXPECT_EQ(each.field.text(), QString::number(each.start));
    }
    EXPECT_EQ(vel::rooms(*window).editing.edits().shadow_strength_field, 88);
}

TEST_F(BackgroundPanel, TypeSwitchesReorganiseThePanels)
{
    load_background(100, 50);
    vel::rooms(*window).pipeline.image_input_rotated = vel::photo_image(60, 40, 4);
    vel::rooms(*window).editing.set_edit(&vel::photo_edits::size_mode, vel::output_size_mode::keep_subject);
    const auto background = widgets_of(vel::rooms(*window).background);
    struct row
    {
        zev::button_dark& button;
        vel::background_kind mode;
    };
    const row rows[] = {
        {background.b_background_image(), vel::background_kind::image},
        {background.b_background_white(), vel::background_kind::white},
        {background.b_background_black(), vel::background_kind::black},
        {background.b_background_image(), vel::background_kind::image},
        {background.b_background_transparent(), vel::background_kind::transparent},
    };
    // The save panel's framing choices that only a plain background offers,
    // each with its name for the failure message.
    const auto saving = widgets_of(vel::rooms(*window).saving);
    const std::pair<QWidget*, const char*> plain_only[] = {
        {&saving.rb_output_keep_motive(), "rb_output_keep_motive"},
        {&saving.rb_output_keep_motive_percent(), "rb_output_keep_motive_percent"},
        {&saving.rb_output_keep_motive_px(), "rb_output_keep_motive_px"},
        {&saving.rb_output_size_percent(), "rb_output_size_percent"},
        {&saving.rb_output_size_px(), "rb_output_size_px"},
        {&saving.rb_output_only_center(), "rb_output_only_center"},
        {&saving.le_output_keep_motive_border(), "le_output_keep_motive_border"},
        {&saving.le_output_size_border(), "le_output_size_border"},
        {&saving.cb_output_scaling(), "cb_output_scaling"}};
    for (const row& r : rows)
    {
        zev::button_dark& button = r.button;
        button.click();
        const bool image = r.mode == vel::background_kind::image;
        SCOPED_TRACE(vel::stored_background_kind(r.mode));
        EXPECT_EQ(mode(), r.mode);
        // The main view paints, and the pipeline's controls take, the kind
        // the editing state holds.
        EXPECT_EQ(vel::rooms(*window).viewing.view_main->painted_background, r.mode);
        EXPECT_EQ(vel::rooms(*window).pipeline.build_controls().background_type, r.mode);
        EXPECT_TRUE(button.isChecked());
        for (QWidget* placement : photo_placement_widgets(*window))
            EXPECT_EQ(placement->isHidden(), !image);
        for (const auto& [plain, name] : plain_only)
            EXPECT_EQ(plain->isHidden(), image) << name;
        EXPECT_EQ(widgets_of(vel::rooms(*window).background).fader_tinting().isEnabled(), image);
        EXPECT_EQ(widgets_of(vel::rooms(*window).background).le_tinting().isEnabled(), image);
        EXPECT_EQ(vel::is_image_background(vel::rooms(*window).pipeline.build_controls().background_type), image);
        // The image type selects "Keep original size"; going back leaves it.
        const zev::radio& keep_size = widgets_of(vel::rooms(*window).saving).rb_output_keep_size();
        EXPECT_TRUE(keep_size.isChecked());
        EXPECT_EQ(keep_size.text(),
                  image ? "Keep original size (100x50 - aspect ratio: 2:1)" : "Keep original size (60x40 - aspect ratio: 3:2)");
    }
    // The checked type shows its marker and border, its icon in its own
    // colours rather than brightened as under the mouse.
    for (const zev::button_dark* each : {&background.b_background_transparent(), &background.b_background_white(),
                                         &background.b_background_black(), &background.b_background_image()})
    {
        const zev::button_dark& type = *each;
        EXPECT_TRUE(type.checked_frame);
        EXPECT_TRUE(type.checked_border);
        EXPECT_TRUE(type.pressed_border);
        EXPECT_FALSE(type.highlight_when_checked);
    }
    // A closed photo panel keeps the placement headings hidden.
    zev::widget_fold& fold = widgets_of(vel::rooms(*window).photo).fold_photo();
    ASSERT_FALSE(fold.is_closed());
    fold.header->click();
    widgets_of(vel::rooms(*window).background).b_background_image().click();
    EXPECT_TRUE(widgets_of(vel::rooms(*window).photo).label_heading_shift().isHidden());
    EXPECT_FALSE(widgets_of(vel::rooms(*window).photo).b_shift_up().isHidden());
}

TEST_F(BackgroundPanel, WhiteWhileWhiteStillUpdates)
{
    widgets_of(vel::rooms(*window).background).b_background_white().click();
    vel::rooms(*window).pipeline.document.read_from(vel::read_settled::values);
    const long long updates = vel::rooms(*window).image_update_count;
    widgets_of(vel::rooms(*window).background).b_background_white().click();
    EXPECT_FALSE(vel::rooms(*window).editing.value_changes().changed());
    EXPECT_EQ(vel::rooms(*window).image_update_count, updates + 1);
    widgets_of(vel::rooms(*window).background).b_background_black().click();
    EXPECT_TRUE(vel::rooms(*window).editing.value_changes().changed());
    // Back to the type the side file holds: it is written once more all the
    // same, as a close or a step would.
    widgets_of(vel::rooms(*window).background).b_background_white().click();
    EXPECT_TRUE(vel::rooms(*window).editing.value_changes().changed());
    vel::rooms(*window).editing.set_photo_path("/photos/car12.jpg");
    EXPECT_TRUE(vel::rooms(*window).side_files.has_unsaved_edits());
}

// 4000 x 3000 at scale 0.5 over 2000 x 1000: one photo pixel is a quarter of
// a background pixel.
TEST_F(BackgroundPanel, CompositeViewCarriesZoomAndSpotOver)
{
    // The stored view first, so that the deferred start-up restore does not
    // refit the view while the events below are processed.
    vel::rooms(*window).viewing.restore_view();
    window->resize(1200, 900);
    window->show();
    // The start's deferred view restore must not land in the middle of the steps.
    ASSERT_TRUE(QTest::qWaitFor([this] { return vel::rooms(*window).start_settled; }, 20000));
    vel::rooms(*window).pipeline.image_input_rotated = vel::photo_image(4000, 3000, 4);
    load_background(2000, 1000);
    vel::rooms(*window).editing.set_photo_scale(0.5f);
    vel::rooms(*window).photo.set_photo_shift(100, 40);
    vel::rooms(*window).viewing.view_mode = vel::view_mode::composite;
    vel::rooms(*window).editing.set_background(vel::background_kind::image);
    vel::rooms(*window).viewing.view_main->setSceneRect(0, 0, 2000, 1000);

    window->set_zoom(50);
    widgets_of(vel::rooms(*window).background).b_background_transparent().click();
    EXPECT_NEAR(zoom(), 12.5f, 1e-3);
    EXPECT_EQ(vel::rooms(*window).viewing.view_main->sceneRect(), QRectF(0, 0, 4000, 3000));

    // Where the views are larger than the viewport, the spot stays in the middle.
    widgets_of(vel::rooms(*window).background).b_background_image().click();
    QCoreApplication::sendPostedEvents();  // the queued clicks
    EXPECT_NEAR(zoom(), 50, 1e-3);
    EXPECT_EQ(vel::rooms(*window).viewing.view_main->sceneRect(), QRectF(0, 0, 2000, 1000));
    window->set_zoom(400);
    // The scroll bars take their room (posted events only: no timer runs).
    QCoreApplication::sendPostedEvents();
    vel::rooms(*window).viewing.view_main->centerOn(1000, 500);
    const QPointF background_spot = vel::rooms(*window).viewing.view_main->mapToScene(view_middle());
    widgets_of(vel::rooms(*window).background).b_background_transparent().click();
    EXPECT_NEAR(zoom(), 100, 1e-3);
    const QPointF photo_spot = vel::rooms(*window).viewing.view_main->mapToScene(view_middle());
    EXPECT_NEAR(photo_spot.x(), (background_spot.x() - 100) / 0.25, 1.0);
    EXPECT_NEAR(photo_spot.y(), (background_spot.y() - 40) / 0.25, 1.0);

    widgets_of(vel::rooms(*window).background).b_background_image().click();
    QCoreApplication::sendPostedEvents();  // the queued clicks
    EXPECT_NEAR(zoom(), 400, 1e-3);
    const QPointF back = vel::rooms(*window).viewing.view_main->mapToScene(view_middle());
    EXPECT_NEAR(back.x(), background_spot.x(), 1.0);
    EXPECT_NEAR(back.y(), background_spot.y(), 1.0);
}

TEST_F(BackgroundPanel, BlurAndTintingOnReleaseShadowAtEveryStep)
{
    // The faders are dragged as a user drags them: the window is shown, so
    // that they have their size.
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    load_background(100, 50);
    widgets_of(vel::rooms(*window).background).b_background_image().click();
    long long updates = vel::rooms(*window).image_update_count;
    zev::fader_normal& blur = widgets_of(vel::rooms(*window).background).fader_background_blur();
    zev::fader_normal& tinting = widgets_of(vel::rooms(*window).background).fader_tinting();
    // A drag lands where the fader's pixels take it, near the aim.
    test_support::scroll_into_view(blur);
    test_support::drag_fader(blur, 30, 4, false);
    const int blurred = blur.value();
    ASSERT_NEAR(blurred, 30, 8);
    EXPECT_EQ(widgets_of(vel::rooms(*window).background).le_background_blur().text(), QString::number(blurred));
    EXPECT_EQ(vel::rooms(*window).image_update_count, updates);
    test_support::release_fader(blur);
    EXPECT_EQ(vel::rooms(*window).image_update_count, updates + 1);
    test_support::scroll_into_view(tinting);
    test_support::drag_fader(tinting, 12, 4, false);
    const int tinted = tinting.value();
    ASSERT_NEAR(tinted, 12, 8);
    EXPECT_EQ(widgets_of(vel::rooms(*window).background).le_tinting().text(), QString::number(tinted));
    EXPECT_EQ(vel::rooms(*window).image_update_count, updates + 1);
    test_support::release_fader(tinting);
    EXPECT_EQ(vel::rooms(*window).image_update_count, updates + 2);
    const vel::pipeline_controls controls = vel::rooms(*window).pipeline.build_controls();
    EXPECT_EQ(controls.background_blur, blurred);
    EXPECT_FLOAT_EQ(controls.tint_value, static_cast<float>(tinted));

    // The shadow's fader from 88 down near 53: each strength the drag
    // reports on its way recomposes.
    updates = vel::rooms(*window).image_update_count;
    zev::fader_normal& shadow = widgets_of(vel::rooms(*window).background).fader_shadow_strength();
    test_support::scroll_into_view(shadow);
    std::vector<std::optional<int>> strengths{vel::rooms(*window).editing.edits().shadow_strength_field};
    const QMetaObject::Connection seen = QObject::connect(&vel::rooms(*window).editing, &vel::editing_state::edits_changed, [&] {
        const std::optional<int> now = vel::rooms(*window).editing.edits().shadow_strength_field;
        if (strengths.back() != now)
            strengths.push_back(now);
    });
    test_support::drag_fader(shadow, 53, 4, false);
    QObject::disconnect(seen);
    const int strength = shadow.value();
    ASSERT_NEAR(strength, 53, 8);
    ASSERT_GE(strengths.size(), 3u) << "the drag reported its way, not its end alone";
    EXPECT_EQ(strengths.back(), strength);
    EXPECT_EQ(vel::rooms(*window).image_update_count, updates + static_cast<long long>(strengths.size()) - 1);
    test_support::release_fader(shadow);
    EXPECT_EQ(vel::rooms(*window).editing.edits().shadow_strength_field, strength);
    EXPECT_EQ(store()->value("shadow_strength").toInt(), strength);
    EXPECT_EQ(vel::rooms(*window).pipeline.build_controls().shadow_strength, strength);
    updates = vel::rooms(*window).image_update_count;
    // Typing into the field changes the shadow too, at every keystroke.
    QLineEdit* const field = &widgets_of(vel::rooms(*window).background).le_shadow_strength();
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, "20");
    EXPECT_EQ(vel::rooms(*window).image_update_count, updates + 2);
    EXPECT_EQ(vel::rooms(*window).pipeline.build_controls().shadow_strength, 20);
}

// Restored values show in the panel's widgets; a widget set by code alone
// (not by the user's hand) leaves the editing state as it was.
TEST_F(BackgroundPanel, RestoredValuesShowAndAWidgetSetByCodeWritesNothing)
{
    window.reset();
    store()->setValue("shadow_strength", 40);
    store()->setValue("background_type", 2);
    window = make_window();
    QCoreApplication::sendPostedEvents();
    auto& shadow_fader = widgets_of(vel::rooms(*window).background).fader_shadow_strength();
    auto& shadow_field = widgets_of(vel::rooms(*window).background).le_shadow_strength();
    auto& black = widgets_of(vel::rooms(*window).background).b_background_black();
    auto& blur_fader = widgets_of(vel::rooms(*window).background).fader_background_blur();
    auto& blur_field = widgets_of(vel::rooms(*window).background).le_background_blur();
    auto& tinting_fader = widgets_of(vel::rooms(*window).background).fader_tinting();
    auto& tinting_field = widgets_of(vel::rooms(*window).background).le_tinting();
    auto& path_field = widgets_of(vel::rooms(*window).background).le_background_file();
    auto& white = widgets_of(vel::rooms(*window).background).b_background_white();
    EXPECT_EQ(shadow_fader.value(), 40);
    EXPECT_EQ(shadow_field.text(), "40");
    EXPECT_TRUE(black.isChecked());
    // What a side file read back sets, the widgets show.
    vel::editing_state& editing = vel::rooms(*window).editing;
    editing.set_edit(&vel::photo_edits::background_blur, 12);
    editing.set_edit(&vel::photo_edits::tinting, 34);
    editing.set_edit(&vel::photo_edits::background_path, QString("/backgrounds/sky.png"));
    editing.set_background(vel::background_kind::white);
    EXPECT_EQ(blur_fader.value(), 12);
    EXPECT_EQ(blur_field.text(), "12");
    EXPECT_EQ(tinting_fader.value(), 34);
    EXPECT_EQ(tinting_field.text(), "34");
    EXPECT_EQ(path_field.text(), "/backgrounds/sky.png");
    EXPECT_TRUE(white.isChecked());

    vel::rooms(*window).pipeline.document.read_from(vel::read_settled::values);
    const long long updates = vel::rooms(*window).image_update_count;
    blur_fader.setValue(70);
    tinting_fader.setValue(60);
    shadow_fader.setValue(10);
    shadow_field.setText("11");
    path_field.setText("/backgrounds/elsewhere.png");
    black.setChecked(true);
    const vel::photo_edits& now = editing.edits();
    EXPECT_EQ(now.background_blur, 12);
    EXPECT_EQ(now.tinting, 34);
    EXPECT_EQ(now.shadow_strength, 40);
    EXPECT_EQ(now.shadow_strength_field, 40);
    EXPECT_EQ(now.background_path, "/backgrounds/sky.png");
    EXPECT_EQ(editing.background(), vel::background_kind::white);
    EXPECT_EQ(vel::rooms(*window).pipeline.build_controls().shadow_strength, 40);
    EXPECT_EQ(vel::rooms(*window).image_update_count, updates);
    EXPECT_FALSE(editing.value_changes().changed());

    // The user's hand writes it: a fader let go, a number typed.
    QTest::mouseRelease(&blur_fader, Qt::LeftButton);
    EXPECT_EQ(now.background_blur, 70);
    QLineEdit* const field = &shadow_field;
    field->setFocus();
    field->selectAll();
    QTest::keyClicks(field, "25");
    EXPECT_EQ(now.shadow_strength_field, 25);
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(now.shadow_strength, 25);
    EXPECT_EQ(shadow_fader.value(), 25);
    EXPECT_EQ(store()->value("shadow_strength").toInt(), 25);
    EXPECT_TRUE(editing.value_changes().changed());
    EXPECT_GT(vel::rooms(*window).image_update_count, updates);
}

TEST_F(BackgroundPanel, ImageButtonWithoutBackground)
{
    vel::rooms(*window).background.show_image_type();
    widgets_of(vel::rooms(*window).background).b_background_white().click();
    widgets_of(vel::rooms(*window).background).b_background_image().click();
    EXPECT_EQ(mode(), vel::background_kind::white);
    EXPECT_TRUE(widgets_of(vel::rooms(*window).background).b_background_white().isChecked());
    EXPECT_FALSE(widgets_of(vel::rooms(*window).background).b_background_image().isChecked());

    // Never the image type without an image.
    vel::rooms(*window).editing.set_background(vel::background_kind::image);
    widgets_of(vel::rooms(*window).background).b_background_image().click();
    EXPECT_EQ(mode(), vel::background_kind::transparent);
    EXPECT_TRUE(widgets_of(vel::rooms(*window).background).b_background_transparent().isChecked());
}

TEST_F(BackgroundPanel, StoredTypeIsRestoredAndAMissingImageFallsBack)
{
    window.reset();
    store()->setValue("background_type", 2);
    window = make_window();
    QCoreApplication::sendPostedEvents();  // the queued clicks
    EXPECT_EQ(mode(), vel::background_kind::black);
    EXPECT_TRUE(widgets_of(vel::rooms(*window).background).b_background_black().isChecked());

    window.reset();
    store()->setValue("background_type", 3);
    store()->setValue("settings_file_last_background", "/gone/background.jpg");
    window = make_window();
    QCoreApplication::sendPostedEvents();  // the queued clicks
    EXPECT_EQ(mode(), vel::background_kind::transparent);
    EXPECT_TRUE(widgets_of(vel::rooms(*window).background).b_background_transparent().isChecked());
    window.reset();
    EXPECT_EQ(store()->value("background_type").toInt(), 0);
}

// What the restore hands the panel: the stored number checked against the
// setting's range, then read as its kind. Beyond the range a number is
// clamped to the nearest kind; what is no number takes the default.
TEST(BackgroundTypeSetting, StoredNumbersReadAsTheNearestKind)
{
    const vel::settings_key* row = vel::find_settings_key(QStringLiteral("background_type"));
    ASSERT_NE(row, nullptr);
    struct stored_row
    {
        QVariant stored;
        vel::background_kind kind;
    };
    const stored_row rows[] = {
        {-3, vel::background_kind::transparent}, {0, vel::background_kind::transparent},
        {1, vel::background_kind::white},        {2, vel::background_kind::black},
        {3, vel::background_kind::image},        {7, vel::background_kind::image},
        {QStringLiteral("2"), vel::background_kind::black}, {QStringLiteral("black"), vel::background_kind::transparent},
    };
    for (const stored_row& r : rows)
    {
        const QVariant checked = vel::settings_value_checked(*row, r.stored, vel::settings_default(*row));
        EXPECT_EQ(vel::background_kind_from_stored(checked.toInt()), r.kind) << r.stored.toString().toStdString();
    }
}

// The image type comes back with its background after a restart, whether the
// last photo has a side file or not, and a side file's type goes through the
// panel too.
TEST_F(BackgroundPanel, StoredImageBackgroundComesBackWithThePhoto)
{
    QTemporaryDir files;
    ASSERT_TRUE(files.isValid());
    clear_pending_quit();
    vel::set_document_wait_clock(ticking_wait_clock());
    const QString photo = files.filePath("car.jpg");
    const QString background = files.filePath("hall.jpg");
    QImage image(300, 200, QImage::Format_RGB32);
    image.fill(QColor(40, 90, 160));
    ASSERT_TRUE(image.save(photo, "JPG"));
    image.fill(QColor(20, 140, 60));
    ASSERT_TRUE(image.scaled(500, 400).save(background, "JPG"));
    const auto image_type_arranged = [this] {
        const zev::button_dark& image_type = widgets_of(vel::rooms(*window).background).b_background_image();
        return mode() == vel::background_kind::image && image_type.isChecked() && !image_type.isHidden() &&
               !widgets_of(vel::rooms(*window).photo).label_heading_shift().isHidden() &&
               widgets_of(vel::rooms(*window).background).le_tinting().isEnabled();
    };

    window.reset();
    store()->setValue("background_type", 3);
    store()->setValue("settings_file_last_background", background);
    store()->setValue("settings_file_last_photo", photo);
    window = make_window();
    QCoreApplication::processEvents();
    ASSERT_FALSE(QFileInfo::exists(vel::brush_side_file(photo)));
    ASSERT_EQ(vel::rooms(*window).browser.background_size(), QSize(500, 400));
    EXPECT_TRUE(image_type_arranged());
    window.reset();
    EXPECT_EQ(store()->value("background_type").toInt(), 3);

    // The closing window wrote the photo's side file with the image type;
    // the plain type stored since does not hide it.
    ASSERT_TRUE(QFileInfo::exists(vel::brush_side_file(photo)));
    store()->setValue("background_type", 1);
    window = make_window();
    QCoreApplication::processEvents();
    EXPECT_TRUE(image_type_arranged());

    // A side file's plain type arranges the plain controls.
    widgets_of(vel::rooms(*window).background).b_background_black().click();
    ASSERT_TRUE(vel::rooms(*window).side_files.save_brush(QString(), true));
    widgets_of(vel::rooms(*window).background).b_background_image().click();
    ASSERT_TRUE(image_type_arranged());
    vel::rooms(*window).browser.load_photo(photo, vel::full_photo_load);
    EXPECT_EQ(mode(), vel::background_kind::black);
    EXPECT_TRUE(widgets_of(vel::rooms(*window).background).b_background_black().isChecked());
    EXPECT_TRUE(widgets_of(vel::rooms(*window).photo).label_heading_shift().isHidden());
    EXPECT_FALSE(widgets_of(vel::rooms(*window).background).le_tinting().isEnabled());
    window.reset();
    vel::set_document_wait_clock({});
}
}  // namespace
