// The main view at start-up: a fresh start fits the photo of the command
// line, a stored view comes back, and a view restored before any photo is
// taken by the first photo that arrives.
#include <algorithm>
#include <chrono>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include "src/document/document_wait_clock.h"
#include "src/views/first_paint_mark.h"
#include "src/views/tool_controls.h"
#include "src/views/zev_graphics_view.h"
#include "src/window/main_window.h"
#include "tests/support/panel_widgets.h"
#include "tests/support/window_rooms.h"
#include "tests/document/wait_clock.h"
#include "tests/support/held_clock.h"
#include "tests/window/window_fixture.h"

namespace
{
class StartView : public WindowTest
{
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        clear_pending_quit();
        ASSERT_TRUE(photos.isValid());
        vel::set_document_wait_clock(ticking_wait_clock());
        QImage image(1200, 800, QImage::Format_RGB32);
        image.fill(QColor(30, 60, 200));
        QPainter(&image).fillRect(400, 200, 400, 400, QColor(250, 220, 20));
        photo = photos.filePath(QStringLiteral("car.jpg"));
        ASSERT_TRUE(image.save(photo, "JPG"));
    }

    void TearDown() override
    {
        vel::set_document_wait_clock({});
        WindowTest::TearDown();
    }

    // The window shown at a known size, once its deferred start-up steps ran.
    std::unique_ptr<MainWindow> started_window()
    {
        auto window = make_window();
        window->resize(1300, 900);
        window->show();
        EXPECT_TRUE(QTest::qWaitFor([&window] { return vel::rooms(*window).start_settled; }, 20000));
        QCoreApplication::processEvents();
        return window;
    }

    static double zoom(const MainWindow& window) { return vel::rooms(window).viewing.view_main->transform().m11(); }

    // Fitted: the whole photo shown, and at most the scroll bars' width of
    // room lost on its tighter side (the fit may run while they still show).
    static bool fitted(const MainWindow& window)
    {
        const QRect viewport = vel::rooms(window).viewing.view_main->viewport()->rect();
        const QRect shown = vel::rooms(window).viewing.view_main->mapFromScene(QRectF(0, 0, 1200, 800)).boundingRect();
        const double tight = std::min((viewport.width() - 4) / 1200.0, (viewport.height() - 4) / 800.0);
        const double m11 = vel::rooms(window).viewing.view_main->transform().m11();
        return viewport.contains(shown) && m11 <= tight + 1e-6 && m11 >= tight * 0.97;
    }

    static QPointF view_centre(const MainWindow& window)
    {
        return vel::rooms(window).viewing.view_main->mapToScene(vel::rooms(window).viewing.view_main->viewport()->rect().center());
    }

    static double stored_zoom()
    {
        return store()->value(QStringLiteral("view_zoom")).toDouble();
    }

    QTemporaryDir photos;
    QString photo;
};

TEST_F(StartView, FreshStartFitsThePhotoOfTheCommandLineAndStoresThatZoom)
{
    set_arguments({QStringLiteral("veltrim"), photo});
    const auto window = started_window();
    ASSERT_FALSE(vel::rooms(*window).pipeline.image_input_rotated.empty());
    EXPECT_EQ(vel::rooms(*window).viewing.view_main->sceneRect(), QRectF(0, 0, 1200, 800));
    EXPECT_TRUE(fitted(*window)) << zoom(*window);

    vel::rooms(*window).settings.save_settings();
    vel::rooms(*window).settings.settings.sync();
    EXPECT_NEAR(stored_zoom(), zoom(*window), 1e-6);
}

// The main view as the screen shows it: the window's painted pixels over the
// view's viewport.
QImage view_on_screen(MainWindow& window)
{
    QWidget* viewport = vel::rooms(window).viewing.view_main->viewport();
    const QRect area(viewport->mapTo(&window, QPoint(0, 0)), viewport->size());
    return window.screen()->grabWindow(window.winId()).toImage().copy(area);
}

// Where the photo's red shows in a view.
QRect red_area(const QImage& view)
{
    QRect area;
    for (int y = 0; y < view.height(); ++y)
        for (int x = 0; x < view.width(); ++x)
        {
            const QColor pixel = view.pixelColor(x, y);
            if (pixel.red() > 200 && pixel.green() < 90 && pixel.blue() < 90)
                area |= QRect(x, y, 1, 1);
        }
    return area;
}

// A small photo's first paint already shows it as it stays (fitted, never at
// 100 % first), and its "first paint" mark comes once that paint is shown;
// the start's settled view is that first paint's. So whether the photo is
// named on the command line or reopened from the last run's settings.
TEST_F(StartView, FirstPaintOfASmallPhotoShowsItAsItStays)
{
    QImage small(64, 48, QImage::Format_RGB32);
    small.fill(QColor(250, 30, 30));
    const QString small_photo = photos.filePath(QStringLiteral("small first photo.png"));
    ASSERT_TRUE(small.save(small_photo, "PNG"));

    struct start_road
    {
        const char* what;
        bool on_the_command_line;
    };
    for (const start_road road : {start_road{"named on the command line", true},
                                  start_road{"reopened from the last run", false}})
    {
        SCOPED_TRACE(road.what);
        if (road.on_the_command_line)
        {
            store()->clear();
            set_arguments({QStringLiteral("veltrim"), small_photo});
        }
        else
        {
            // The run before (the road above) left the photo and its view
            // in the settings.
            ASSERT_EQ(store()->value(QStringLiteral("settings_file_last_photo")).toString(), small_photo);
            set_arguments({QStringLiteral("veltrim")});
        }
        views::reset_first_paint_mark();
        MainWindow* shown = nullptr;
        bool grab_asked = false;
        bool marked_while_painting = false;
        QImage at_first_paint;
        const views::photo_paint_watcher before = views::set_photo_paint_watcher([&](const QByteArray&) {
            if (grab_asked || shown == nullptr)
                return;
            grab_asked = true;
            marked_while_painting = views::first_paint_marked();
            // Once the paint under way is done and shown.
            QMetaObject::invokeMethod(
                qApp, [&] { at_first_paint = view_on_screen(*shown); }, Qt::QueuedConnection);
        });
        auto window = make_window();
        shown = window.get();
        window->resize(1300, 900);
        window->show();
        EXPECT_TRUE(QTest::qWaitFor([&window] { return vel::rooms(*window).start_settled; }, 20000));
        EXPECT_TRUE(QTest::qWaitFor([&at_first_paint] { return !at_first_paint.isNull(); }, 20000));
        QTest::qWait(300);
        views::set_photo_paint_watcher(before);
        const QImage settled = view_on_screen(*window);

        const QRect first = red_area(at_first_paint);
        const QRect last = red_area(settled);
        EXPECT_GT(last.width(), 64 * 10) << "fitted to the view";
        EXPECT_LE(std::abs(first.left() - last.left()) + std::abs(first.right() - last.right()) +
                      std::abs(first.top() - last.top()) + std::abs(first.bottom() - last.bottom()),
                  4)
            << "first painted at " << first.width() << "x" << first.height() << ", then at " << last.width() << "x"
            << last.height();
        EXPECT_FALSE(marked_while_painting) << "the mark waits until the paint is shown";
        EXPECT_TRUE(views::first_paint_marked());
        EXPECT_TRUE(views::start_view_settled_marked());
        EXPECT_EQ(views::start_view_settled_after_ms(), 0.0) << "the view settled after the first paint";
        window.reset();
        views::reset_first_paint_mark();
    }
}

// The window's first paint shows the smoothness label as the main view's
// paints style it: the view's paint within that round restyles nothing, so
// no widget is left to paint in a second round (which, under X, first waits
// for the server to take the first round's image).
TEST_F(StartView, FirstPaintFindsTheSmoothnessLabelStyledAsTheViewStylesIt)
{
    set_arguments({QStringLiteral("veltrim"), photo});
    views::reset_first_paint_mark();
    MainWindow* shown = nullptr;
    QString style_at_first_paint;
    bool painted = false;
    const views::photo_paint_watcher before = views::set_photo_paint_watcher([&](const QByteArray&) {
        if (painted || shown == nullptr)
            return;
        painted = true;
        style_at_first_paint = widgets_of(vel::rooms(*shown).mask).label_brush_smoothness().styleSheet();
    });
    auto window = make_window();
    shown = window.get();
    window->resize(1300, 900);
    window->show();
    EXPECT_TRUE(QTest::qWaitFor([&painted] { return painted; }, 20000));
    views::set_photo_paint_watcher(before);
    EXPECT_EQ(style_at_first_paint, vel::smoothness_label_style());
    EXPECT_EQ(widgets_of(vel::rooms(*window).mask).label_brush_smoothness().styleSheet(),
              vel::smoothness_label_style());
    window.reset();
    views::reset_first_paint_mark();
}

TEST_F(StartView, StoredViewComesBackWithThePhoto)
{
    {
        const auto settings = store();
        settings->setValue(QStringLiteral("view_zoom"), 2.0);
        settings->setValue(QStringLiteral("view_center"), QPointF(300, 500));
    }
    set_arguments({QStringLiteral("veltrim"), photo});
    const auto window = started_window();
    EXPECT_NEAR(zoom(*window), 2.0, 1e-6);
    const QPointF centre = view_centre(*window);
    EXPECT_NEAR(centre.x(), 300, 1);
    EXPECT_NEAR(centre.y(), 500, 1);
}

// Started without a photo (the partner sends it later, say): neither the
// zoom limit nor a stored view is kept before a photo is there.
TEST_F(StartView, ViewRestoredWithoutPhotoWaitsForTheFirstPhoto)
{
    struct row
    {
        double stored_zoom;
        QPointF stored_centre;
    };
    const row rows[] = {{0, QPointF()}, {2.0, QPointF(900, 200)}};
    for (const row& r : rows)
    {
        {
            const auto settings = store();
            settings->clear();
            if (r.stored_zoom != 0)
            {
                settings->setValue(QStringLiteral("view_zoom"), r.stored_zoom);
                settings->setValue(QStringLiteral("view_center"), r.stored_centre);
            }
        }
        const auto window = started_window();
        ASSERT_TRUE(vel::rooms(*window).pipeline.image_input_rotated.empty());

        // The empty view's zoom is not stored over the last run's.
        vel::rooms(*window).settings.save_settings();
        vel::rooms(*window).settings.settings.sync();
        EXPECT_EQ(store()->contains(QStringLiteral("view_zoom")), r.stored_zoom != 0);

        vel::rooms(*window).browser.load_photo(photo, vel::full_photo_load);
        if (r.stored_zoom == 0)
        {
            QCoreApplication::processEvents();
            EXPECT_TRUE(fitted(*window)) << zoom(*window);
        }
        else
        {
            EXPECT_NEAR(zoom(*window), r.stored_zoom, 1e-6);
            const QPointF centre = view_centre(*window);
            EXPECT_NEAR(centre.x(), r.stored_centre.x(), 1);
            EXPECT_NEAR(centre.y(), r.stored_centre.y(), 1);
        }
        vel::rooms(*window).settings.save_settings();
        vel::rooms(*window).settings.settings.sync();
        EXPECT_NEAR(stored_zoom(), zoom(*window), 1e-6);

        // Later photos keep the view the user has.
        window->set_zoom(150);
        vel::rooms(*window).browser.load_photo(photo, vel::full_photo_load);
        EXPECT_NEAR(zoom(*window), 1.5, 1e-6);
    }
}
}  // namespace

namespace
{
using test_support::held_clock;

// A photo without a mask, shown in the mask view with the keyboard a while
// after its last update: the subject search that follows the view's update
// rebuilds the mask plane from the absent AI mask, so the view has no mask
// pixels of its own. The view still frames the photo, Ctrl+0 and the wheel
// act on the photo, and the next start opens it fitted.
TEST_F(StartView, MaskViewWithoutAMaskFitsThePhoto)
{
    held_clock clock;
    set_arguments({QStringLiteral("veltrim"), photo});
    {
        const auto window = started_window();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        ASSERT_FALSE(vel::rooms(*window).pipeline.image_input_rotated.empty());
        ASSERT_TRUE(vel::rooms(*window).pipeline.document.ai_mask().empty());
        const double photo_fit = zoom(*window);

        // The user looks at the photo for a second before pressing F2.
        clock.advance(std::chrono::seconds(1));
        QTest::keyClick(window.get(), Qt::Key_F2);
        QCoreApplication::processEvents();
        ASSERT_EQ(vel::rooms(*window).viewing.view_mode, vel::view_mode::mask);
        EXPECT_EQ(vel::rooms(*window).viewing.view_main->sceneRect(), QRectF(0, 0, 1200, 800));
        EXPECT_TRUE(fitted(*window)) << zoom(*window);

        QTest::keySequence(window.get(), QKeySequence(Qt::CTRL + Qt::Key_0));
        QCoreApplication::processEvents();
        EXPECT_EQ(vel::rooms(*window).viewing.view_main->sceneRect(), QRectF(0, 0, 1200, 800));
        EXPECT_TRUE(fitted(*window)) << zoom(*window);
        EXPECT_NEAR(zoom(*window), photo_fit, photo_fit * 0.03);

        // One notch of the wheel towards the user zooms out of the fitted
        // photo, down to no less than the photo's limit.
        const QPoint middle = vel::rooms(*window).viewing.view_main->viewport()->rect().center();
        QWheelEvent wheel(QPointF(middle), QPointF(vel::rooms(*window).viewing.view_main->viewport()->mapToGlobal(middle)),
                          QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(vel::rooms(*window).viewing.view_main->viewport(), &wheel);
        EXPECT_LT(zoom(*window), photo_fit);
        EXPECT_GE(zoom(*window), 100.0 / 1200 - 1e-6);
        QTest::keySequence(window.get(), QKeySequence(Qt::CTRL + Qt::Key_0));
        QCoreApplication::processEvents();
        EXPECT_TRUE(fitted(*window)) << zoom(*window);
    }
    EXPECT_LT(stored_zoom(), 1.0);

    const auto window = started_window();
    EXPECT_TRUE(fitted(*window)) << zoom(*window);
}

// A stored zoom at the largest zoom or below the photo's limit shows no
// useful part of the photo: the next start fits it.
TEST_F(StartView, StoredZoomThatDoesNotShowThePhotoIsNotRestored)
{
    for (const double stored : {100.0, 0.0011})
    {
        SCOPED_TRACE(stored);
        {
            const auto settings = store();
            settings->clear();
            settings->setValue(QStringLiteral("view_zoom"), stored);
            settings->setValue(QStringLiteral("view_center"), QPointF(0.5, 0.5));
        }
        set_arguments({QStringLiteral("veltrim"), photo});
        const auto window = started_window();
        QCoreApplication::processEvents();
        EXPECT_TRUE(fitted(*window)) << zoom(*window);
    }
}
}  // namespace
