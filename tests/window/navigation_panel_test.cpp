#include <memory>

#include <QAbstractItemView>
#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include "src/pipeline/editing_state.h"
#include "src/settings/settings_keeper.h"
#include "src/views/zev_graphics_view.h"
#include "src/views/zev_graphics_view_navigation.h"
#include "src/window/navigation_panel.h"
#include "tests/support/panel_widgets.h"
#include "tests/window/panel_fixture.h"
#include "toolkit/widgets/button_dark.h"
#include "toolkit/widgets/colorpicker.h"
#include "toolkit/widgets/combobox.h"
#include "toolkit/widgets/dial.h"
#include "toolkit/widgets/fader.h"
#include "toolkit/widgets/widget_fold.h"
#include "tests/support/window_rooms.h"

namespace
{
using NavigationPanel = PanelTest;

float zoom(const MainWindow& window)
{
    return static_cast<float>(vel::rooms(window).viewing.view_main->transform().m11() * 100);
}

TEST_F(NavigationPanel, BrightnessPaintsTheViewsBackground)
{
    zev_dial& brightness = widgets_of(vel::rooms(*window).navigation).background_color_slider();
    brightness.set_value(128.9f, true);
    EXPECT_EQ(vel::rooms(*window).viewing.view_main->styleSheet(), "background:rgb(128,128,128);border-style:none;");
    EXPECT_EQ(store()->value("background_color").toInt(), brightness.value());
    EXPECT_EQ(brightness.value() / 1000, 128);
    const QImage painted = vel::rooms(*window).viewing.view_main->grab().toImage();
    EXPECT_EQ(QColor(painted.pixel(painted.width() / 2, painted.height() / 2)), QColor(128, 128, 128));

    // A click on the dial's lowest point turns the background black.
    const QPoint lowest(brightness.width() / 2 - brightness.width() / 4, brightness.height() - 2);
    QTest::mouseClick(&brightness, Qt::LeftButton, Qt::NoModifier, lowest);
    const int grey = brightness.value() / 1000;
    EXPECT_LT(grey, 128);
    EXPECT_EQ(vel::rooms(*window).viewing.view_main->styleSheet(),
              QStringLiteral("background:rgb(%1,%1,%1);border-style:none;").arg(grey));
    EXPECT_EQ(store()->value("background_color").toInt(), brightness.value());
}

TEST_F(NavigationPanel, ZoomBoxFaderAndButtons)
{
    zev::combobox& box = widgets_of(vel::rooms(*window).navigation).combo_zoom();
    zev::fader_small& fader = widgets_of(vel::rooms(*window).navigation).fader_zoom();
    box.activated(10);
    EXPECT_NEAR(zoom(*window), 1000, 1e-3);
    EXPECT_EQ(box.lineEdit()->text(), "1000%");
    EXPECT_EQ(fader.value(), 1000);

    // The wheel over the box changes nothing.
    QWheelEvent wheel(QPointF(10, 9), box.mapToGlobal(QPoint(10, 9)), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&box, &wheel);
    EXPECT_NEAR(zoom(*window), 1000, 1e-3);
    EXPECT_EQ(box.lineEdit()->text(), "1000%");

    // The fader shows the zoom within its bounds.
    window->set_zoom(5);
    EXPECT_EQ(fader.value(), 10);
    window->set_zoom(5000);
    EXPECT_EQ(fader.value(), 1000);

    widgets_of(vel::rooms(*window).navigation).b_zoom_100().click();
    EXPECT_NEAR(zoom(*window), 100, 1e-3);
    EXPECT_EQ(box.lineEdit()->text(), " 100%");
    fader.value_callback(250);
    EXPECT_NEAR(zoom(*window), 250, 1e-3);
}

// An item chosen in the box's list as a user chooses it: the list opened,
// the item made current and Return pressed in it.
void choose_zoom_item(zev::combobox& box, int index)
{
    box.showPopup();
    QAbstractItemView& list = *box.view();
    list.setCurrentIndex(box.model()->index(index, 0));
    QTest::keyClick(&list, Qt::Key_Return);
}

// Whatever item is chosen, the box then shows the zoom in its own format,
// also when the view had that zoom already.
TEST_F(NavigationPanel, TheBoxShowsTheZoomFormattedAfterEveryChoice)
{
    zev::combobox& box = widgets_of(vel::rooms(*window).navigation).combo_zoom();
    struct choice
    {
        double zoom_before;
        int index;
        double zoom_after;
        const char* shown;
    };
    const choice choices[] = {
        {0.37, 6, 1.0, " 100%"},  // another zoom
        {1.0, 6, 1.0, " 100%"},   // the zoom the view has
        {0.5, 5, 0.5, "50.0%"},
        {0.05, 2, 0.05, "5.00%"},
        {10.0, 10, 10.0, "1000%"},
    };
    for (const choice& each : choices)
    {
        SCOPED_TRACE(each.index);
        vel::rooms(*window).editing.set_zoom(each.zoom_before);
        choose_zoom_item(box, each.index);
        EXPECT_FALSE(box.view()->isVisible());
        EXPECT_DOUBLE_EQ(vel::rooms(*window).editing.zoom(), each.zoom_after);
        EXPECT_EQ(box.lineEdit()->text(), QString::fromLatin1(each.shown));
    }
}

// The zoom is the editing state's: the box, "1:1" and the view's wheel
// write it, the main view and the box show it whoever set it.
TEST_F(NavigationPanel, TheZoomIsTheEditingStatesWhichTheViewAndTheBoxShow)
{
    zev::combobox& box = widgets_of(vel::rooms(*window).navigation).combo_zoom();
    zev::fader_small& fader = widgets_of(vel::rooms(*window).navigation).fader_zoom();
    zev_graphics_view& view = *vel::rooms(*window).viewing.view_main;

    vel::rooms(*window).editing.set_zoom(2.5);
    EXPECT_DOUBLE_EQ(view.transform().m11(), 2.5);
    EXPECT_DOUBLE_EQ(view.transform().m22(), 2.5);
    EXPECT_EQ(box.lineEdit()->text(), " 250%");
    EXPECT_EQ(fader.value(), 250);

    // A turn of the wheel over the view: the state takes the view's scale.
    const QPoint middle(view.viewport()->width() / 2, view.viewport()->height() / 2);
    QWheelEvent turn(QPointF(middle), view.viewport()->mapToGlobal(middle), QPoint(), QPoint(0, 120), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view.viewport(), &turn);
    ASSERT_GT(view.transform().m11(), 2.5);
    EXPECT_DOUBLE_EQ(vel::rooms(*window).editing.zoom(), view.transform().m11());
    EXPECT_EQ(fader.value(), static_cast<int>(view.transform().m11() * 100));

    // The box's choice and "1:1" on the user's hand.
    QTest::mouseClick(&widgets_of(vel::rooms(*window).navigation).b_zoom_100(), Qt::LeftButton);
    EXPECT_DOUBLE_EQ(vel::rooms(*window).editing.zoom(), 1.0);
    EXPECT_DOUBLE_EQ(view.transform().m11(), 1.0);
    box.setFocus();
    const int shown_item = box.currentIndex();
    QTest::keyClick(&box, shown_item + 1 < box.count() ? Qt::Key_Down : Qt::Key_Up);
    ASSERT_NE(box.currentIndex(), shown_item);
    const double chosen = box.itemData(box.currentIndex()).toDouble() / 100;
    ASSERT_NE(chosen, 1.0);
    EXPECT_DOUBLE_EQ(vel::rooms(*window).editing.zoom(), chosen);
    EXPECT_DOUBLE_EQ(view.transform().m11(), chosen);

    // A fit is the view's own change of its scale.
    load_photo(4000, 3000);
    window->update_images(false);
    widgets_of(vel::rooms(*window).navigation).b_zoom_fit().click();
    ASSERT_NE(view.transform().m11(), chosen);
    EXPECT_DOUBLE_EQ(vel::rooms(*window).editing.zoom(), view.transform().m11());

    // A step to a photo of another size: the view keeps the region it showed
    // in proportion, at a scale of its own, which the state takes.
    const double before_step = view.transform().m11();
    vel::rooms(*window).viewing.set_view_scene_rect(QRectF(0, 0, 2000, 1500));
    ASSERT_NE(view.transform().m11(), before_step);
    EXPECT_DOUBLE_EQ(vel::rooms(*window).editing.zoom(), view.transform().m11());
}

TEST_F(NavigationPanel, BoundingBoxButtonRecomputesEitherWay)
{
    load_photo(40, 30);
    for (bool checked : {true, false})
    {
        vel::rooms(*window).pipeline.rect_border = QRect(5, 5, 2, 2);
        const long long updates = vel::rooms(*window).image_update_count;
        auto& bounding_box = widgets_of(vel::rooms(*window).navigation).b_border_padding();
        QTest::mouseClick(&bounding_box, Qt::LeftButton);
        EXPECT_EQ(bounding_box.isChecked(), checked);
        EXPECT_EQ(vel::rooms(*window).editing.bounding_box_shown(), checked);
        EXPECT_NE(vel::rooms(*window).pipeline.rect_border, QRect(5, 5, 2, 2));
        EXPECT_EQ(vel::rooms(*window).image_update_count, updates + 1);
    }
}

// The brightness, the bounding box and the section's fold are the editing
// state's: a restore sets them there and the widgets show them; the user's
// hand writes them there, and the settings keep what it holds.
TEST_F(NavigationPanel, RestoredValuesShowAndTheUsersHandWritesTheEditingState)
{
    zev_dial& brightness = widgets_of(vel::rooms(*window).navigation).background_color_slider();
    auto& bounding_box = widgets_of(vel::rooms(*window).navigation).b_border_padding();
    zev::widget_fold& fold = widgets_of(vel::rooms(*window).navigation).fold_navigator();
    store()->setValue("background_color", 77500);
    store()->setValue("b_border_padding", true);
    store()->setValue("fold_navigator", true);
    for (const char* key : {"background_color", "b_border_padding", "fold_navigator"})
        vel::rooms(*window).settings.restore_bound(key);
    EXPECT_EQ(vel::rooms(*window).editing.view_background_position(), 77500);
    EXPECT_EQ(brightness.value(), 77500);
    EXPECT_EQ(vel::rooms(*window).viewing.view_main->styleSheet(), "background:rgb(77,77,77);border-style:none;");
    EXPECT_TRUE(vel::rooms(*window).editing.bounding_box_shown());
    EXPECT_TRUE(bounding_box.isChecked());
    EXPECT_TRUE(vel::rooms(*window).editing.section_closed("fold_navigator"));
    EXPECT_TRUE(fold.is_closed());

    const QPoint lowest(brightness.width() / 2 - brightness.width() / 4, brightness.height() - 2);
    QTest::mouseClick(&brightness, Qt::LeftButton, Qt::NoModifier, lowest);
    ASSERT_NE(brightness.value(), 77500);
    EXPECT_EQ(vel::rooms(*window).editing.view_background_position(), brightness.value());
    QTest::mouseClick(&bounding_box, Qt::LeftButton);
    EXPECT_FALSE(vel::rooms(*window).editing.bounding_box_shown());
    QTest::mouseClick(fold.header, Qt::LeftButton);
    EXPECT_FALSE(vel::rooms(*window).editing.section_closed("fold_navigator"));
    EXPECT_FALSE(fold.is_closed());

    // The settings keep the editing state's values, not the widgets'.
    vel::rooms(*window).editing.set_view_background_position(12000);
    vel::rooms(*window).editing.set_bounding_box_shown(true);
    vel::rooms(*window).editing.set_section_closed("fold_navigator", true);
    EXPECT_EQ(brightness.value(), 12000);
    EXPECT_TRUE(bounding_box.isChecked());
    EXPECT_TRUE(fold.is_closed());
    store()->clear();
    vel::rooms(*window).settings.save_settings();
    EXPECT_EQ(store()->value("background_color").toInt(), 12000);
    EXPECT_TRUE(store()->value("b_border_padding").toBool());
    EXPECT_TRUE(store()->value("fold_navigator").toBool());
    EXPECT_FALSE(store()->value("fold_photo").toBool());
}

TEST_F(NavigationPanel, PipetteOnlyInRemoteMode)
{
    const auto& pipette = widgets_of(vel::rooms(*window).navigation).b_pipette();
    EXPECT_FALSE(pipette.isVisible());
    EXPECT_FALSE(pipette.isEnabled());
    EXPECT_TRUE(widgets_of(vel::rooms(*window).navigation).b_external_view().isVisible());
    EXPECT_NO_THROW(widgets_of(vel::rooms(*window).navigation).colorpicker());
}

// The panel hands the view keeper its navigator and its buttons' clicks as
// it builds them, and takes them back as it goes: the keeper is left with no
// navigator to follow the main view and no click to make into a panel that
// is gone. (A panel of its own beside the window's, with its own settings and
// editing state, on the window's view keeper.)
TEST_F(NavigationPanel, GoingItTakesBackWhatItHandedTheViewKeeper)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QObject owner;
    vel::settings_keeper settings(owner, {}, folder.filePath(QStringLiteral("panel.ini")));
    vel::editing_state editing;
    QWidget column_widget;
    auto* column = new QVBoxLayout(&column_widget);
    auto panel = std::make_unique<vel::navigation_panel>(vel::rooms(*window).services_host, settings, editing, vel::rooms(*window).viewing,
                                                         vel::rooms(*window).navigation_host);
    panel->build(column);
    zev_graphics_view_navigation* const built = vel::rooms(*window).viewing.navigator_view();
    ASSERT_NE(built, nullptr);
    EXPECT_EQ(built->window(), &column_widget) << "the keeper follows with the panel's navigator";

    panel.reset();
    ASSERT_EQ(vel::rooms(*window).viewing.navigator_view(), nullptr);
    // What would follow with the navigator or click its buttons reaches nothing.
    vel::rooms(*window).viewing.fit_navigation_to_photo();
    vel::rooms(*window).viewing.show_composite_view();
    QTest::qWait(10);
}
}  // namespace
