/*
 * Makes, shows and tears down the main window around each test, and fills its pipeline directly
 * with a plain photo and matching planes, no file being read. SetUp must have made the window
 * before load_photo, which dereferences it.
 */
#include "panel_fixture.h"

#include <QTest>

#include "src/pipeline/mask_offset.h"
#include "tests/support/window_rooms.h"

void PanelTest::SetUp()
{
    WindowTest::SetUp();
    window = make_window();
    window->show();
    window->activateWindow();
    // Keyboard focus needs an active window; a failure here makes gtest skip the test body.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
}

void PanelTest::TearDown()
{
    // The window goes first, while what the base fixture set up still stands.
    window.reset();
    WindowTest::TearDown();
}

void PanelTest::load_photo(int width, int height, uint32_t colour)
{
    vel::view_image pixels(width, height);
    pixels.impl.fill(colour);
    vel::rooms(*window).pipeline.image_input = pixels.to_freeimage();
    vel::rooms(*window).pipeline.image_input_rotated = vel::rooms(*window).pipeline.image_input;

    // The AI mask is complemented: 0 where the subject is.
    vel::plane ai(width, height);
    ai.fill(zev::pixel_w{{255}});
    // A 100 x 80 photo gets 0 at x 25 to 74, y 20 to 59.
    for (int y = height / 4; y < height * 3 / 4; ++y)
        for (int x = width / 4; x < width * 3 / 4; ++x)
            ai.scan_line(y)[x] = 0;
    vel::rooms(*window).pipeline.document.read_ai_mask(ai);
    vel::rooms(*window).pipeline.image_mask_rotated = ai;
    vel::rooms(*window).pipeline.image_mask_optimized = vel::plane(width, height, true);
    vel::plane brush(width, height);
    brush.fill(zev::pixel_w{{vel::plane_untouched}});
    vel::rooms(*window).pipeline.document.read_brush(brush);
    vel::rooms(*window).pipeline.stain_plane = vel::plane(width, height, true);
    vel::rooms(*window).pipeline.image_mask_polygons = vel::plane(width, height, true);
    vel::rooms(*window).pipeline.document.fit_crop(QRectF(0, 0, width, height));
    // Last, so that the update finds every plane and the crop in place.
    window->update_images(false);
}
