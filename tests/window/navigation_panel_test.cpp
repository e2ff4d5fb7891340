#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include "src/views/zev_graphics_view.h"
#include "tests/window/panel_fixture.h"
#include "toolkit/widgets/button_dark.h"
#include "toolkit/widgets/combobox.h"
#include "toolkit/widgets/dial.h"
#include "toolkit/widgets/fader.h"

namespace
{
using NavigationPanel = PanelTest;

float zoom(const MainWindow& window)
{
    return static_cast<float>(window.viewing.view_main->transform().m11() * 100);
}

TEST_F(NavigationPanel, BrightnessPaintsTheViewsBackground)
{
    window->navigation.background_color_slider->set_value(128.9f, true);
    EXPECT_EQ(window->viewing.view_main->styleSheet(), "background:rgb(128,128,128);border-style:none;");
    EXPECT_EQ(store()->value("background_color").toInt(), window->navigation.background_color_slider->value());
    EXPECT_EQ(window->navigation.background_color_slider->value() / 1000, 128);
    const QImage painted = window->viewing.view_main->grab().toImage();
    EXPECT_EQ(QColor(painted.pixel(painted.width() / 2, painted.height() / 2)), QColor(128, 128, 128));
}

TEST_F(NavigationPanel, ZoomBoxFaderAndButtons)
{
    window->navigation.combo_zoom->activated(10);
    EXPECT_NEAR(zoom(*window), 1000, 1e-3);
    EXPECT_EQ(window->navigation.combo_zoom->lineEdit()->text(), "1000%");
    EXPECT_EQ(window->navigation.fader_zoom->value(), 1000);

    // The wheel over the box changes nothing.
    QWheelEvent wheel(QPointF(10, 9), window->navigation.combo_zoom->mapToGlobal(QPoint(10, 9)), QPoint(),
                      QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(window->navigation.combo_zoom, &wheel);
    EXPECT_NEAR(zoom(*window), 1000, 1e-3);
    EXPECT_EQ(window->navigation.combo_zoom->lineEdit()->text(), "1000%");

    // The fader shows the zoom within its bounds.
    window->set_zoom(5);
    EXPECT_EQ(window->navigation.fader_zoom->value(), 10);
    window->set_zoom(5000);
    EXPECT_EQ(window->navigation.fader_zoom->value(), 1000);

    window->navigation.b_zoom_100->click();
    EXPECT_NEAR(zoom(*window), 100, 1e-3);
    EXPECT_EQ(window->navigation.combo_zoom->lineEdit()->text(), " 100%");
    window->navigation.fader_zoom->value_callback(250);
    EXPECT_NEAR(zoom(*window), 250, 1e-3);
}

TEST_F(NavigationPanel, BoundingBoxButtonRecomputesEitherWay)
{
    load_photo(40, 30);
    for (bool checked : {true, false})
    {
        window->pipeline.rect_border = QRect(5, 5, 2, 2);
        const long long updates = window->image_update_count;
        window->navigation.b_border_padding->click();
        EXPECT_EQ(window->navigation.b_border_padding->isChecked(), checked);
        EXPECT_NE(window->pipeline.rect_border, QRect(5, 5, 2, 2));
        EXPECT_EQ(window->image_update_count, updates + 1);
    }
}

TEST_F(NavigationPanel, PipetteOnlyInRemoteMode)
{
    EXPECT_FALSE(window->navigation.b_pipette->isVisible());
    EXPECT_FALSE(window->navigation.b_pipette->isEnabled());
    EXPECT_TRUE(window->navigation.b_external_view->isVisible());
    EXPECT_NE(window->navigation.colorpicker, nullptr);
}
}  // namespace
