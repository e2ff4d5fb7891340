// What the views paint from: the premultiplied display copy of a composed
// image (its pixels, which tiles it converts again, its opacity), and that
// the main view paints the same picture from it as from the composed image
// itself, in every view mode, at Fit and other zooms, and during a stroke.
#include <chrono>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>
#include <string>

#include <QImage>

#include "src/views/display_pixels.h"
#include "src/views/scene_image.h"
#include "src/views/zev_graphics_view.h"
#include "tests/views/view_fixture.h"
#include "tests/support/window_rooms.h"

namespace
{
// Straight-alpha pixels of every kind: an opaque left third, a middle third
// whose alpha runs down the rows, and a clear right third whose colour
// channels are not zero.
QImage pattern(int width, int height)
{
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
    {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
        {
            const int alpha = x < width / 3 ? 255 : x < 2 * width / 3 ? y * 255 / (height - 1) : 0;
            row[x] = qRgba(x * 255 / width, y * 255 / height, (x * y) & 0xFF, alpha);
        }
    }
    return image;
}

QImage random_pixels(int width, int height, unsigned seed)
{
    std::mt19937 random(seed);
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
    {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            row[x] = static_cast<QRgb>(random());
    }
    return image;
}

// The copy's pixels as Qt premultiplies them.
bool same_pixels(const QImage& copy, const QImage& source)
{
    const QImage expected = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage got = copy.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return got == expected;
}

TEST(DisplayPixels, CopyHoldsQtsPremultipliedPixelsAndIsRgb32WhereOpaque)
{
    const QImage source = random_pixels(150, 91, 1);
    views::display_pixels copy;
    const QImage shown = copy.prepared(source, source.rect(), false);
    EXPECT_EQ(shown.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(shown.size(), source.size());
    EXPECT_TRUE(same_pixels(shown, source));

    QImage opaque = random_pixels(150, 91, 2);
    for (int y = 0; y < opaque.height(); ++y)
        for (int x = 0; x < opaque.width(); ++x)
            opaque.setPixel(x, y, opaque.pixel(x, y) | 0xFF000000u);
    // Opaque pixels premultiply to themselves: they are painted from the
    // image's own, without a copy, scaled or not.
    const QImage solid = copy.prepared(opaque, opaque.rect(), false);
    EXPECT_EQ(solid.format(), QImage::Format_RGB32);
    EXPECT_EQ(solid.constBits(), opaque.constBits());
    EXPECT_TRUE(same_pixels(solid, opaque));
    EXPECT_EQ(copy.prepared(opaque, opaque.rect(), true).format(), QImage::Format_RGB32);
    EXPECT_EQ(copy.prepared(opaque, opaque.rect(), true).constBits(), opaque.constBits());
    // Scaled, translucent pixels come from the source.
    EXPECT_EQ(copy.prepared(source, source.rect(), true).constBits(), source.constBits());

    // Opaque tiles painted first alone, then beside translucent ones: the
    // copy takes them then.
    const QImage mixed = pattern(300, 200);
    views::display_pixels lazy;
    EXPECT_EQ(lazy.prepared(mixed, QRect(0, 0, 64, 200), false).constBits(), mixed.constBits());
    const QImage whole = lazy.prepared(mixed, mixed.rect(), false);
    EXPECT_EQ(whole.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_NE(whole.constBits(), mixed.constBits());
    EXPECT_TRUE(same_pixels(whole, mixed));

    // Images that Qt paints without conversion are painted as they stand.
    const QImage premultiplied = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(copy.prepared(premultiplied, premultiplied.rect(), false).constBits(), premultiplied.constBits());
    EXPECT_TRUE(copy.prepared(QImage(), QRect(0, 0, 10, 10), false).isNull());
}

TEST(DisplayPixels, OpacityIsToldPerArea)
{
    const QImage source = pattern(300, 200);
    views::display_pixels copy;
    const struct
    {
        QRect area;
        bool opaque;
    } rows[] = {{{0, 0, 64, 200}, true},       {{10, 20, 40, 40}, true}, {{0, 0, 300, 200}, false},
                {{200, 0, 100, 200}, false},    {{150, 0, 10, 10}, false}, {{0, 0, 0, 0}, false}};
    for (const auto& row : rows)
        EXPECT_EQ(copy.opaque(source, row.area), row.opaque) << row.area.x() << "," << row.area.width();
    // What is not opaque, as runs of tiles: right of the first column of tiles.
    const std::vector<QRect> parts = copy.translucent_parts(source, source.rect());
    ASSERT_EQ(parts.size(), 4u);
    for (std::size_t i = 0; i < parts.size(); ++i)
        EXPECT_EQ(parts[i], QRect(64, 64 * int(i), 236, 64) & source.rect()) << i;
    EXPECT_TRUE(copy.translucent_parts(source, QRect(5, 5, 50, 190)).empty());
    EXPECT_TRUE(copy.opaque(QImage(8, 8, QImage::Format_RGB32), QRect(0, 0, 8, 8)));
    EXPECT_FALSE(copy.opaque(QImage(8, 8, QImage::Format_ARGB32_Premultiplied), QRect(0, 0, 8, 8)));
}

TEST(DisplayPixels, ConvertsAgainOnlyTheTilesOfAReportedChange)
{
    QImage source = random_pixels(300, 200, 3);
    views::display_pixels copy;
    copy.prepared(source, source.rect(), false);

    // A reported change inside (70, 70, 20, 20); a pixel far from it changed
    // behind the image's back (no new cache key) stays as it was converted.
    const qint64 before = source.cacheKey();
    reinterpret_cast<QRgb*>(source.scanLine(80))[80] = 0x80FF0000u;
    const QRgb far_before = source.pixel(250, 150);
    const_cast<QRgb*>(reinterpret_cast<const QRgb*>(source.constScanLine(150)))[250] = 0xFF00FF00u;
    copy.changed(source, before, QRect(70, 70, 20, 20));
    QImage shown = copy.prepared(source, source.rect(), false);
    EXPECT_EQ(shown.pixel(80, 80), qPremultiply(0x80FF0000u));
    EXPECT_EQ(shown.pixel(250, 150), qPremultiply(far_before));

    // A change that was not reported (a new cache key) converts every tile.
    source.setPixel(5, 5, 0xFF0000FFu);
    shown = copy.prepared(source, source.rect(), false);
    EXPECT_TRUE(same_pixels(shown, source));

    // A report that does not follow the copy's state converts every tile too.
    const QImage other = random_pixels(300, 200, 4);
    copy.changed(other, source.cacheKey() + 1, QRect(0, 0, 1, 1));
    EXPECT_TRUE(same_pixels(copy.prepared(other, other.rect(), false), other));

    // Only the asked tiles are converted: the others follow later.
    views::display_pixels partial;
    QImage big = random_pixels(400, 300, 5);
    const QImage left = partial.prepared(big, QRect(0, 0, 64, 64), false);
    EXPECT_EQ(left.pixel(10, 10), qPremultiply(big.pixel(10, 10)));
    EXPECT_TRUE(same_pixels(partial.prepared(big, big.rect(), false), big));
}

TEST(DisplayPixels, ALargeChangeIsConvertedOnceItHasSettled)
{
    using namespace std::chrono_literals;
    std::chrono::steady_clock::time_point now{};
    views::display_pixels copy;
    copy.clock = [&now] { return now; };
    const QImage source = random_pixels(2048, 1100, 6);
    // A small part at once; the whole (more than large_change) not yet.
    EXPECT_NE(copy.prepared(source, QRect(0, 0, 64, 64), false).constBits(), source.constBits());
    EXPECT_EQ(copy.prepared(source, source.rect(), false).constBits(), source.constBits());
    EXPECT_FALSE(copy.opaque(source, source.rect()));
    now += views::display_pixels::settle_time - 1ms;
    EXPECT_EQ(copy.prepared(source, source.rect(), false).constBits(), source.constBits());
    now += 1ms;
    const QImage shown = copy.prepared(source, source.rect(), false);
    EXPECT_NE(shown.constBits(), source.constBits());
    EXPECT_TRUE(same_pixels(shown, source));
}

// The main view's picture against the same pixels in a straight-alpha format
// the views keep no copy of, which is painted as the composed image was before
// there were copies: converted by QPainter at every paint.
class PaintedPixels : public ViewTest
{
protected:
    // The viewport's picture, and the one from the composed image itself.
    QImage shown() { return view->viewport()->grab().toImage(); }
    QImage shown_straight(const std::vector<QImage*>& images)
    {
        std::vector<QImage> kept;
        for (QImage* image : images)
        {
            kept.push_back(*image);
            static_cast<QImage&>(*image) = image->convertToFormat(QImage::Format_RGBA8888);
        }
        const QImage picture = shown();
        for (std::size_t i = 0; i < images.size(); ++i)
            static_cast<QImage&>(*images[i]) = kept[i];
        return picture;
    }
    // Exactly the same picture where the image is painted one pixel per
    // view pixel. Scaled, QPainter samples a premultiplied image on its fast
    // path and a straight one on its general path, whose nearest pixels can
    // be a row or column apart: there every pixel must be one of the 3 x 3
    // expected around it. The general path also blends the view pixels that
    // an image edge cuts (the fast one paints them whole or not at all): the
    // pixels within 2 of the edges of the scene rectangles edges are not
    // compared.
    void expect_same_picture(const std::vector<QImage*>& images, const std::string& what, bool one_to_one,
                             const std::vector<QRectF>& edges = {})
    {
        const QImage expected = shown_straight(images);
        const QImage got = shown();
        ASSERT_EQ(got.size(), expected.size()) << what;
        std::vector<std::pair<QRect, QRect>> rings;
        for (const QRectF& edge : edges)
        {
            const QRect in_view = view->mapFromScene(edge).boundingRect();
            rings.emplace_back(in_view.adjusted(-2, -2, 2, 2), in_view.adjusted(2, 2, -2, -2));
        }
        const auto on_an_edge = [&rings](int x, int y) {
            for (const auto& [outer, inner] : rings)
                if (outer.contains(x, y) && !inner.contains(x, y))
                    return true;
            return false;
        };
        const QRect bounds = got.rect();
        int differing = 0;
        int unexplained = 0;
        for (int y = 0; y < got.height(); ++y)
        {
            for (int x = 0; x < got.width(); ++x)
            {
                const QRgb pixel = got.pixel(x, y);
                if (pixel == expected.pixel(x, y))
                    continue;
                ++differing;
                bool near = on_an_edge(x, y);
                for (int dy = -1; dy <= 1 && !near; ++dy)
                    for (int dx = -1; dx <= 1 && !near; ++dx)
                        near = bounds.contains(x + dx, y + dy) && expected.pixel(x + dx, y + dy) == pixel;
                unexplained += near ? 0 : 1;
            }
        }
        if (one_to_one)
        {
            EXPECT_EQ(differing, 0) << what;
        }
        EXPECT_EQ(unexplained, 0) << what;
    }
    // Zoom 0 stands for Fit.
    void show_at(double zoom)
    {
        const QRectF item = vel::rooms(*w).viewing.scene_image_main->boundingRect();
        view->setSceneRect(item);
        view->resetTransform();
        if (zoom == 0)
            view->fitInView(item, Qt::KeepAspectRatio);
        else
            view->scale(zoom, zoom);
        view->centerOn(item.center() + QPointF(7.3, 3.1));
    }
};

TEST_F(PaintedPixels, EveryModeAtEveryZoomPaintsAsFromTheComposedImage)
{
    load_photo(333, 222);
    vel::rooms(*w).pipeline.image_result = vel::view_image(zev::image_crossbreed(pattern(333, 222)));
    const QImage background = pattern(290, 250).mirrored(true, false);
    vel::rooms(*w).pipeline.image_background_display = vel::view_image(zev::image_crossbreed(background));
    vel::rooms(*w).pipeline.image_background = vel::rooms(*w).pipeline.image_background_display.to_freeimage();
    vel::rooms(*w).pipeline.image_output_preview = vel::view_image(zev::image_crossbreed(pattern(180, 260)));
    // The photo at 0.7 of the background's width over it; the background
    // under it is plain, so that only the photo's sampling shows.
    QImage plain(background.size(), QImage::Format_ARGB32);
    plain.fill(0xFF3050A0u);
    vel::rooms(*w).editing.set_photo_scale(0.7f);
    vel::rooms(*w).viewing.scene_image_main->committed_shift_x = 23;
    vel::rooms(*w).viewing.scene_image_main->committed_shift_y = -11;
    const QRectF photo_over_background(23, -11, 290 * 0.7, 290 * 0.7 * 222 / 333);
    struct mode_row
    {
        const char* name;
        vel::view_mode view_mode;
        vel::background_kind background;
        QImage* image;
    };
    using kind = vel::background_kind;
    const mode_row modes[] = {
        {"photo", vel::view_mode::photo, kind::transparent, &vel::rooms(*w).pipeline.image_result.impl},
        {"mask", vel::view_mode::mask, kind::white, &vel::rooms(*w).pipeline.image_result.impl},
        {"background", vel::view_mode::background, kind::transparent, &vel::rooms(*w).pipeline.image_background_display.impl},
        {"composite", vel::view_mode::composite, kind::transparent, &vel::rooms(*w).pipeline.image_result.impl},
        {"composite on black", vel::view_mode::composite, kind::black, &vel::rooms(*w).pipeline.image_result.impl},
        {"composite over the background", vel::view_mode::composite, kind::image, &vel::rooms(*w).pipeline.image_result.impl},
        {"output", vel::view_mode::output, kind::transparent, &vel::rooms(*w).pipeline.image_output_preview.impl},
    };
    for (const mode_row& mode : modes)
    {
        vel::rooms(*w).viewing.view_mode = mode.view_mode;
        vel::rooms(*w).editing.set_background(mode.background);
        const bool over_background = mode.background == kind::image && mode.view_mode == vel::view_mode::composite;
        vel::rooms(*w).pipeline.image_background_display.impl = over_background ? plain : background;
        for (const double zoom : {0.0, 1.0, 0.37, 2.5})
        {
            show_at(zoom);
            std::vector<QRectF> edges = {vel::rooms(*w).viewing.scene_image_main->boundingRect()};
            if (over_background)
                edges.push_back(photo_over_background);
            expect_same_picture({mode.image}, std::string(mode.name) + " at " + std::to_string(zoom),
                                zoom == 1 && !over_background, edges);
        }
    }
    vel::rooms(*w).editing.set_photo_scale(1);
    vel::rooms(*w).viewing.scene_image_main->committed_shift_x = vel::rooms(*w).viewing.scene_image_main->committed_shift_y = 0;
}

TEST_F(PaintedPixels, ChangesShowAtTheNextPaint)
{
    load_photo(333, 222);
    vel::rooms(*w).pipeline.image_result = vel::view_image(zev::image_crossbreed(pattern(333, 222)));
    vel::rooms(*w).viewing.view_mode = vel::view_mode::composite;
    show_at(1);
    shown();
    // Written through the image, in place and whole.
    vel::rooms(*w).pipeline.image_result.impl.fill(0x80102030u);
    expect_same_picture({&vel::rooms(*w).pipeline.image_result.impl}, "filled", true);
    vel::rooms(*w).pipeline.image_result = vel::view_image(zev::image_crossbreed(pattern(200, 100)));
    expect_same_picture({&vel::rooms(*w).pipeline.image_result.impl}, "replaced", true);
}

TEST_F(PaintedPixels, StrokeMovesShowAtOnceInEveryPaintedMode)
{
    for (const int mode : {3, 1, 0})
    {
        load_photo(400, 300);
        vel::rooms(*w).pipeline.image_result = vel::view_image(zev::image_crossbreed(pattern(400, 300)));
        vel::rooms(*w).viewing.view_mode = static_cast<vel::view_mode>(mode);
        show_at(mode == 1 ? 1.5 : 1);
        w->update_images(false);
        shown();
        choose_tool(mode == 3 ? 0 : 1);
        press(view->mapFromScene(QPointF(100, 100)));
        for (const QPointF to : {QPointF(130, 100), QPointF(170, 140), QPointF(90, 200)})
        {
            move(view->mapFromScene(to));
            expect_same_picture({&vel::rooms(*w).pipeline.image_result.impl}, "mode " + std::to_string(mode), mode != 1);
        }
        release(view->mapFromScene(QPointF(90, 200)));
        expect_same_picture({&vel::rooms(*w).pipeline.image_result.impl}, "released in mode " + std::to_string(mode), mode != 1);
        choose_tool(-1);
    }
}
}  // namespace
