#include "panel_fixture.h"

#include <QTest>

#include "src/pipeline/mask_offset.h"

void PanelTest::SetUp()
{
    WindowTest::SetUp();
    window = make_window();
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
}

void PanelTest::TearDown()
{
    window.reset();
    WindowTest::TearDown();
}

void PanelTest::load_photo(int width, int height, uint32_t colour)
{
    vel::view_image pixels(width, height);
    pixels.impl.fill(colour);
    window->pipeline.image_input = pixels.to_freeimage();
    window->pipeline.image_input_rotated = window->pipeline.image_input;

    // The AI mask is complemented: 0 where the subject is.
    vel::plane ai(width, height);
    ai.fill(zev::pixel_w{{255}});
    for (int y = height / 4; y < height * 3 / 4; ++y)
        for (int x = width / 4; x < width * 3 / 4; ++x)
            ai.scan_line(y)[x] = 0;
    window->pipeline.document.read_ai_mask(ai);
    window->pipeline.image_mask_rotated = ai;
    window->pipeline.image_mask_optimized = vel::plane(width, height, true);
    vel::plane brush(width, height);
    brush.fill(zev::pixel_w{{vel::plane_untouched}});
    window->pipeline.document.read_brush(brush);
    window->pipeline.stain_plane = vel::plane(width, height, true);
    window->pipeline.image_mask_polygons = vel::plane(width, height, true);
    window->pipeline.document.fit_crop(QRectF(0, 0, width, height));
    window->update_images(false);
}
