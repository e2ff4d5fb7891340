#include <vector>

#include <QImage>

#include <gtest/gtest.h>

#include "toolkit/widgets/art.h"

namespace
{
struct art_case
{
    const char* path;
    QSize size;
};

TEST(Art, EveryGeneratedImageOpensAtItsSize)
{
    zev::load_art();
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
    const std::vector<std::vector<const char*>> families = {
        {":/gui/checkbox/unchecked.png", ":/gui/checkbox/checked.png", ":/gui/checkbox/disabled_unchecked.png",
         ":/gui/checkbox/disabled_checked.png"},
        {":/gui/radio/unchecked.png", ":/gui/radio/checked.png", ":/gui/radio/disabled_unchecked.png",
         ":/gui/radio/disabled_checked.png"},
        {":/gui/button/dark_normal.png", ":/gui/button/dark_pressed.png", ":/gui/button/header_normal.png"},
        {":/gui/fold_open.png", ":/gui/fold_closed.png"},
        {":/gui/panel/border.png", ":/gui/panel/border_topless.png"},
    };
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
    EXPECT_EQ(normal.pixel(0, 4), qRgb(0, 0, 0)) << "outline";
    EXPECT_EQ(normal.pixel(4, 4), qRgb(36, 36, 36)) << "fill";
    EXPECT_GT(qGray(normal.pixel(1, 4)), 36) << "bevel";
    EXPECT_EQ(pressed.pixel(4, 4), qRgb(15, 15, 15));
    EXPECT_EQ(qAlpha(pressed.pixel(0, 0)), 0) << "rounded corner";
    EXPECT_EQ(qAlpha(QImage(":/gui/button/blank_normal.png").pixel(4, 4)), 0);
}
}  // namespace
