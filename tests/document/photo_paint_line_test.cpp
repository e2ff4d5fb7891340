// The "photo paint" timing line is written once the photo it names is in the
// window's pixels: during a step the photo stepped to is current before its
// image is made, and the paints meanwhile show the photo left.
#include <vector>

#include <QBackingStore>
#include <QCoreApplication>
#include <QFileInfo>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

#include "browsing_fixture.h"
#include "src/views/first_paint_mark.h"
#include "src/views/zev_graphics_view.h"
#include "tests/support/photo_panel_widgets.h"
#include "toolkit/widgets/button_dark.h"
#include "tests/support/window_rooms.h"

namespace
{
class PhotoPaintLine : public BrowsingTest
{
};

struct seen_line
{
    QByteArray line;
    QRgb centre = 0;  // the window's pixel at the main view's centre as the line was written
};

// The pixel of the window's backing store, where the paints have drawn.
QRgb backing_store_pixel(QWidget& window, QWidget& place)
{
    QBackingStore* store = window.backingStore();
    const auto* image = store == nullptr ? nullptr : dynamic_cast<const QImage*>(store->paintDevice());
    if (image == nullptr)
        return 0;
    const QPoint at = place.mapTo(&window, place.rect().center());
    return image->pixel(at * image->devicePixelRatio());
}

TEST_F(PhotoPaintLine, NamesThePhotoWhosePixelsThePaintDrewOnEveryStep)
{
    MainWindow& w = window();
    const QString red = write_photo(QStringLiteral("a.png"), QSize(80, 60), QColor(220, 20, 20));
    const QString blue = write_photo(QStringLiteral("b.png"), QSize(80, 60), QColor(20, 20, 220));
    write_photo(QStringLiteral("c.png"), QSize(80, 60), QColor(20, 220, 20));
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    ASSERT_NE(vel::rooms(w).viewing.view_main, nullptr);
    QWidget& viewport = *vel::rooms(w).viewing.view_main->viewport();

    std::vector<seen_line> seen;
    const views::photo_paint_watcher before = views::set_photo_paint_watcher([&](const QByteArray& line) {
        seen.push_back({line, backing_store_pixel(w, viewport)});
    });
    vel::rooms(w).browser.load_photo(red, vel::photo_load::update_images | vel::photo_load::with_brush);
    QCoreApplication::processEvents();
    viewport.repaint();
    // A step and a step back through the arrows, and one forward again: the
    // photo left has a side file then, which the step back reads.
    for (const auto step : {click_next_photo, click_next_photo, click_previous_photo})
    {
        step(w);
        QCoreApplication::processEvents();
        viewport.repaint();
    }
    views::set_photo_paint_watcher(before);

    struct expected_line
    {
        const char* line;
        int channel;  // of the photo's colour: 0 red, 1 green, 2 blue
    };
    const expected_line expected[] = {
        {"photo paint: a.png\n", 0}, {"photo paint: b.png\n", 2}, {"photo paint: c.png\n", 1},
        {"photo paint: b.png\n", 2}};
    ASSERT_EQ(seen.size(), std::size(expected));
    for (std::size_t i = 0; i < seen.size(); ++i)
    {
        SCOPED_TRACE(expected[i].line);
        EXPECT_EQ(seen[i].line, QByteArray(expected[i].line));
        const int channels[] = {qRed(seen[i].centre), qGreen(seen[i].centre), qBlue(seen[i].centre)};
        EXPECT_GT(channels[expected[i].channel], 150) << "the window shows " << std::hex << seen[i].centre;
        for (int c = 0; c < 3; ++c)
            if (c != expected[i].channel)
            {
                EXPECT_LT(channels[c], 100) << "the window shows " << std::hex << seen[i].centre;
            }
    }
    EXPECT_EQ(QFileInfo(vel::rooms(w).editing.photo_path()).fileName(), QStringLiteral("b.png"));
}
}  // namespace
