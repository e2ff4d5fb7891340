/*
 * Checks the built-in art through the calls that hand it out and the widgets that show it. The
 * first tests open images by resource path and look at sizes and single pixels; the strip tests
 * walk every frame of the fader and dial images and compare where the handle or mark lies with a
 * formula. The later tests take images and icons from zev::art_image, zev::art_icon and
 * button_dark, and compare a per-thread decode count before and after, so that count must be read
 * before the calls under test.
 */
#include <algorithm>
#include <cmath>
#include <vector>

#include <QFile>
#include <QIcon>
#include <QImage>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "toolkit/widgets/art.h"
#include "toolkit/widgets/button_dark.h"
#include "toolkit/widgets/fader.h"

namespace
{
struct art_case
{
    const char* path;
    QSize size;
};

// SCOPED_TRACE puts the path into each failure message, as the checks themselves don't name it. A
// null image ends the whole test, so the paths after it go unchecked in that run.
TEST(Art, EveryGeneratedImageOpensAtItsSize)
{
    zev::load_art();
    // The long side of a strip is its frame count times the frame pitch: 121 * 32 = 3872 for the
    // small faders, 121 * 40 = 4840 for the larger ones, and 61 * 69 = 4209 for the dial. The
    // strip tests below rely on the same numbers, so a new pitch or frame count must change in
    // both places.
    const std::vector<art_case> cases = {
        {":/gui/button/dark_normal.png", {9, 9}},
        {":/gui/button/dark_pressed.png", {9, 9}},
        {":/gui/button/header_normal.png", {9, 9}},
        {":/gui/button/header_pressed.png", {9, 9}},
        {":/gui/button/blank_normal.png", {9, 9}},
        {":/gui/button/blank_pressed.png", {9, 9}},
        {":/gui/panel/border.png", {9, 9}},
        {":/gui/panel/border_topless.png", {9, 9}},
        {":/gui/fold_open.png", {16, 16}},
        {":/gui/fold_closed.png", {16, 16}},
        {":/gui/checkbox/unchecked.png", {14, 14}},
        {":/gui/checkbox/checked.png", {14, 14}},
        {":/gui/checkbox/disabled_unchecked.png", {14, 14}},
        {":/gui/checkbox/disabled_checked.png", {14, 14}},
        {":/gui/checkbox/icon_arrow_up_2.png", {14, 14}},
        {":/gui/checkbox/icon_arrow_down_2.png", {14, 14}},
        {":/gui/radio/unchecked.png", {14, 14}},
        {":/gui/radio/checked.png", {14, 14}},
        {":/gui/radio/disabled_unchecked.png", {14, 14}},
        {":/gui/radio/disabled_checked.png", {14, 14}},
        {":/gui/combobox/arrow.png", {11, 7}},
        {":/gui/fader/fader_small.png", {85, 3872}},
        {":/gui/fader/fader_small_disabled.png", {85, 3872}},
        {":/gui/fader/fader_medium_no_center_mark.png", {200, 4840}},
        {":/gui/fader/fader_normal_center_mark.png", {250, 4840}},
        {":/gui/fader/fader_normal_no_center_mark.png", {250, 4840}},
        {":/gui/fader/fader_normal_center_mark_vertical.png", {4840, 250}},
        {":/gui/fader/fader_normal_no_center_mark_vertical.png", {4840, 250}},
        {":/gui/poti/gui.png", {69, 4209}},
    };
    for (const art_case& test : cases)
    {
        SCOPED_TRACE(test.path);
        const QImage image(QString::fromLatin1(test.path));
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), test.size);
        EXPECT_TRUE(image.hasAlphaChannel());
    }
}

TEST(Art, TheStatesOfAnIndicatorDiffer)
{
    zev::load_art();
    // Only images within one family are compared, since those are the ones that must be told apart
    // on the same kind of widget.
    const std::vector<std::vector<const char*>> families = {
        {":/gui/checkbox/unchecked.png", ":/gui/checkbox/checked.png", ":/gui/checkbox/disabled_unchecked.png",
         ":/gui/checkbox/disabled_checked.png"},
        {":/gui/radio/unchecked.png", ":/gui/radio/checked.png", ":/gui/radio/disabled_unchecked.png",
         ":/gui/radio/disabled_checked.png"},
        {":/gui/button/dark_normal.png", ":/gui/button/dark_pressed.png", ":/gui/button/header_normal.png"},
        {":/gui/fold_open.png", ":/gui/fold_closed.png"},
        {":/gui/panel/border.png", ":/gui/panel/border_topless.png"},
    };
    // Starting b at a + 1 compares each pair once and no image with itself: a family of four gives
    // six comparisons.
    for (const auto& family : families)
        for (size_t a = 0; a < family.size(); ++a)
            for (size_t b = a + 1; b < family.size(); ++b)
                EXPECT_NE(QImage(family[a]), QImage(family[b])) << family[a] << " and " << family[b];
}

TEST(Art, DarkButtonFramesFollowTheirDescription)
{
    zev::load_art();
    const QImage normal = QImage(":/gui/button/dark_normal.png").convertToFormat(QImage::Format_ARGB32);
    const QImage pressed = QImage(":/gui/button/dark_pressed.png").convertToFormat(QImage::Format_ARGB32);
    // The frames are 9 x 9, so (0, 4) is the middle of the left edge, (1, 4) the pixel just inside
    // it and (4, 4) the centre. qRgb sets alpha to 255, so these comparisons also require opaque
    // pixels.
    EXPECT_EQ(normal.pixel(0, 4), qRgb(0, 0, 0)) << "outline";
    EXPECT_EQ(normal.pixel(4, 4), qRgb(36, 36, 36)) << "fill";
    EXPECT_GT(qGray(normal.pixel(1, 4)), 36) << "bevel";
    EXPECT_EQ(pressed.pixel(4, 4), qRgb(15, 15, 15));
    EXPECT_EQ(qAlpha(pressed.pixel(0, 0)), 0) << "rounded corner";
    // The blank button's centre is fully transparent, so whatever lies behind it shows through.
    EXPECT_EQ(qAlpha(QImage(":/gui/button/blank_normal.png").pixel(4, 4)), 0);
}

// The position of the brightest pixel on a line through the cutout.
int brightest_along(const QImage& strip, QPoint start, QPoint step, int count)
{
    // Starting below zero lets the first pixel win even with brightness 0, so the result is -1
    // only when count is not positive.
    int best = -1, best_index = -1;
    for (int i = 0; i < count; ++i)
    {
        const QPoint point = start + step * i;
        const QRgb pixel = strip.pixel(point);
        // A pixel that is not fully opaque counts as black, so a bright but translucent pixel
        // cannot be mistaken for the handle.
        const int brightness = qAlpha(pixel) == 255 ? qGray(pixel) : 0;
        // The strict comparison keeps the first of several equally bright pixels, the one nearest
        // the start of the walk.
        if (brightness > best)
        {
            best = brightness;
            best_index = i;
        }
    }
    return best_index;
}

// One strip's layout: pitch is the distance from one frame to the next along the strip, cutout the
// part that holds the handle's travel, and handle_length the handle's size along that travel.
struct strip_case
{
    const char* path;
    int pitch;
    QRect cutout;  // of frame 0
    bool vertical;
    int handle_length;
};

TEST(Art, FaderFramesShowTheHandleAtTheirPosition)
{
    zev::load_art();
    // The vertical strips have the cutouts of the normal horizontal ones with x and y, and width
    // and height, exchanged.
    const std::vector<strip_case> cases = {
        {":/gui/fader/fader_small.png", 32, {2, 10, 81, 12}, false, 9},
        {":/gui/fader/fader_small_disabled.png", 32, {2, 10, 81, 12}, false, 9},
        {":/gui/fader/fader_medium_no_center_mark.png", 40, {8, 9, 185, 22}, false, 28},
        {":/gui/fader/fader_normal_center_mark.png", 40, {10, 9, 230, 22}, false, 35},
        {":/gui/fader/fader_normal_no_center_mark.png", 40, {10, 9, 230, 22}, false, 35},
        {":/gui/fader/fader_normal_center_mark_vertical.png", 40, {9, 10, 22, 230}, true, 35},
        {":/gui/fader/fader_normal_no_center_mark_vertical.png", 40, {9, 10, 22, 230}, true, 35},
    };
    for (const strip_case& test : cases)
    {
        SCOPED_TRACE(test.path);
        const QImage strip = QImage(test.path).convertToFormat(QImage::Format_ARGB32);
        // Reset for every strip, because each one starts again from the minimum end.
        int previous = -1;
        for (int n = 0; n <= 120; ++n)
        {
            // Along the travel, from the minimum end: left to right, or
            // bottom to top for the vertical strip.
            const QRect cutout = test.vertical ? test.cutout.translated(test.pitch * n, 0)
                                              : test.cutout.translated(0, test.pitch * n);
            // QRect's bottom() is its last row, top + height - 1, so height() steps upwards from
            // there stay inside the cutout and index 0 is the minimum end.
            const int found = test.vertical
                                  ? brightest_along(strip, QPoint(cutout.center().x(), cutout.bottom()), QPoint(0, -1),
                                                    cutout.height())
                                  : brightest_along(strip, QPoint(cutout.left(), cutout.center().y()), QPoint(1, 0),
                                                    cutout.width());
            const int length = test.vertical ? cutout.height() : cutout.width();
            // The handle's middle travels from half a handle after the start to half a handle
            // before the end. For a small fader, 81 long with a handle of 9, that is 4.5 at frame
            // 0, 40.5 at frame 60 and 76.5 at frame 120.
            const double expected = test.handle_length / 2.0 + n * (length - test.handle_length) / 120.0;
            ASSERT_NEAR(found, expected, 2.0) << "frame " << n;
            // The tolerance of 2 is wider than one frame's movement, 72 / 120 = 0.6 pixels on a
            // small fader, so a handle stepping back could pass the check above. Equal positions
            // are allowed because several frames can round to the same pixel.
            ASSERT_GE(found, previous) << "frame " << n;
            previous = found;
        }
    }
}

TEST(Art, DialFramesTurnTheKnobToTheirPosition)
{
    zev::load_art();
    const QImage strip = QImage(":/gui/poti/gui.png").convertToFormat(QImage::Format_ARGB32);
    for (int n = 0; n <= 60; ++n)
    {
        // The knob's centre is the centre of the 44 x 46 the dial shows.
        const QPointF centre(13 + 22, 69 * n + 12 + 23);
        // The mark turns clockwise through 300 degrees, 5 per frame: 240 degrees at frame 0 (lower
        // left), 90 at frame 30 (straight up) and -60 at frame 60 (lower right).
        const double angle = (8 * M_PI - n / 60.0 * 10 * M_PI) / 6;
        // The sine is negated because image rows count downwards while the angle counts
        // anticlockwise.
        const QPointF tip = centre + QPointF(std::cos(angle), -std::sin(angle)) * 12;
        const QPointF across = centre + QPointF(std::cos(angle + M_PI), -std::sin(angle + M_PI)) * 12;
        ASSERT_GT(qGray(strip.pixel(tip.toPoint())), 200) << "frame " << n;
        // The point opposite must be dark as well; otherwise a bright ring or a wholly bright knob
        // would pass in every frame.
        ASSERT_LT(qGray(strip.pixel(across.toPoint())), 150) << "frame " << n;
    }
}
TEST(Art, ImageOfAPathIsSharedByEveryFaderAndNeverDecoded)
{
    // Taken before the first use of the strip, so the check near the end covers the direct calls
    // and all four faders.
    const int decoded = zev::art_decoded_by_this_thread();
    const QString strip = QStringLiteral(":/gui/fader/fader_normal_center_mark.png");
    const QImage first = zev::art_image(strip);
    ASSERT_FALSE(first.isNull());
    EXPECT_EQ(first, QImage(strip));
    // The same address means both images share one block of pixels; equal content alone would also
    // hold for two copies. constBits() does not detach, so asking for it leaves the sharing
    // intact.
    EXPECT_EQ(zev::art_image(strip).constBits(), first.constBits());

    // The two faders differ in value and in one flag, yet must share the strip, as must the small
    // faders with their different ranges.
    const zev::fader_normal one(1, 100, 50, true, true);
    const zev::fader_normal other(1, 100, 20, false, true);
    EXPECT_EQ(one.handle_image.constBits(), other.handle_image.constBits());
    const zev::fader_small small(0, 100, 50, false);
    const zev::fader_small another_small(0, 10, 5, false);
    EXPECT_EQ(small.handle_image.constBits(), another_small.handle_image.constBits());
    EXPECT_EQ(small.disabled_image.constBits(), another_small.disabled_image.constBits());

    EXPECT_EQ(zev::art_decoded_by_this_thread(), decoded) << "a strip decoded";

    // A path that names no image gives a null image, and is not kept.
    EXPECT_TRUE(zev::art_image(QStringLiteral(":/gui/no_such_art.png")).isNull());
}
}  // namespace

namespace
{
// A file outside the program's resources is never decoded in the program,
// whatever its content says it is.
TEST(Art, AFileOutsideTheResourcesIsNotRead)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("fader.png"));
    QImage picture(4, 4, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    // A real PNG has to be on disk first: if saving failed, the null image below would prove
    // nothing about the path.
    ASSERT_TRUE(picture.save(path, "PNG"));
    EXPECT_TRUE(zev::art_image(path).isNull());
    EXPECT_TRUE(zev::art_image(QStringLiteral(":/gui/no such image.png")).isNull());
    EXPECT_TRUE(zev::art_image(QStringLiteral(":/gui")).isNull());
    // A bundle path still gives an image, so the nulls above come from their paths and not from
    // art that is unavailable altogether.
    EXPECT_FALSE(zev::art_image(QStringLiteral(":/gui/ball.png")).isNull());
}
}  // namespace

namespace
{
TEST(Art, ProgramIconHasEverySizeOfItsFile)
{
    const int decoded = zev::art_decoded_by_this_thread();
    const QIcon icon = zev::art_icon(QStringLiteral(":/app.ico"));
    EXPECT_EQ(zev::art_decoded_by_this_thread(), decoded) << "the icon's sizes are built in";
    // Only widths are gathered, as one number stands for each size. Sorting them makes the
    // comparison independent of the order in which QIcon lists its sizes, while a missing or extra
    // size still fails.
    QList<int> sides;
    for (const QSize& size : icon.availableSizes())
        sides.append(size.width());
    std::sort(sides.begin(), sides.end());
    EXPECT_EQ(sides, (QList<int>{16, 32, 48, 64, 256}));
    EXPECT_FALSE(icon.pixmap(QSize(256, 256)).isNull());
    // Icons are not images, nor images icons.
    EXPECT_TRUE(zev::art_image(QStringLiteral(":/app.ico")).isNull());
    EXPECT_TRUE(zev::art_icon(QStringLiteral(":/gui/ball.png")).isNull());
}
}  // namespace

namespace
{
// A dark button's icon is the program's art: the bundle's icons are built in
// and never decoded; another resource's is decoded once for every button
// that shows it.
TEST(Art, DarkButtonsTakeTheirIconsFromTheDecodedArt)
{
    const zev::pixel_argb hover{0xffffffffu};
    const zev::pixel_argb normal{0xff818885u};
    const QString copy = QStringLiteral(":/images/icon_copy.png");
    int decoded = zev::art_decoded_by_this_thread();
    zev::button_dark one;
    one.set_icon(copy, -1, -1, hover, normal);
    zev::button_dark other;
    other.set_icon(copy, -1, -1, hover, normal);
    // Checked before the file is opened through QImage below, so the count covers nothing but the
    // two buttons.
    EXPECT_EQ(zev::art_decoded_by_this_thread(), decoded) << "a built-in icon decoded";
    // The icon is dereferenced next, so the test has to stop here if it was not set.
    ASSERT_TRUE(one.icon.normal);
    const QImage file = QImage(copy).convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(one.icon.normal->size(), file.size());
    EXPECT_EQ(*one.icon.normal, *other.icon.normal);

    // Qt's own button images are resources outside the bundle.
    const QString outside = QStringLiteral(":/qt-project.org/styles/commonstyle/images/standardbutton-apply-16.png");
    // Both conditions are needed for the count below to mean anything: the image must exist, and
    // it must not be one of the built-in ones.
    ASSERT_TRUE(QFile::exists(outside));
    ASSERT_FALSE(zev::art_built_in(outside));
    // The count is read afresh so that only the two buttons that follow are measured.
    decoded = zev::art_decoded_by_this_thread();
    zev::button_dark first_apply;
    first_apply.set_icon(outside, -1, -1, hover, normal);
    zev::button_dark second_apply;
    second_apply.set_icon(outside, -1, -1, hover, normal);
    // The first button causes the one decode and the second reuses its result; a decode for each
    // button would give decoded + 2.
    EXPECT_EQ(zev::art_decoded_by_this_thread(), decoded + 1) << "the icon decoded here, once";
    ASSERT_TRUE(first_apply.icon.normal);
    EXPECT_EQ(first_apply.icon.normal->size(), QImage(outside).size());
}
}  // namespace
