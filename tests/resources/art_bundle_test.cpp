#include <cstdio>

#include <QFile>
#include <QImage>
#include <QImageReader>

#include <gtest/gtest.h>

#include "toolkit/widgets/art.h"

namespace
{
// Who paints a picture: the shell (always there, at its size), the widget
// toolkit (its families check their own sizes) or the main window's panels
// (at their size once painted; until then reported as absent).
enum class painter
{
    shell,
    widgets,
    panels,
};

struct picture
{
    const char* path;
    int width;
    int height;
    painter owner;
};

// Every picture the program names, with the size it is listed at.
const picture pictures[] = {
    // Application pictures.
    {":/images/Head.png", 800, 97, painter::shell}, {":/images/head_medium_dark_without_shadow.png", 1200, 66, painter::panels},
    {":/images/logo.png", 230, 70, painter::shell}, {":/images/logo_head.png", 219, 48, painter::panels}, {":/images/Icon_ai_mask.png", 256, 256, painter::panels},
    {":/images/icon_mode_0.png", 58, 36, painter::panels}, {":/images/icon_mode_1.png", 58, 36, painter::panels}, {":/images/icon_mode_2.png", 58, 36, painter::panels},
    {":/images/icon_mode_3.png", 58, 36, painter::panels}, {":/images/icon_mode_4.png", 58, 36, painter::panels},
    {":/images/icon_save_picture.png", 64, 26, painter::panels}, {":/images/icon_save_folder.png", 64, 26, painter::panels},
    {":/images/icon_trash_big.png", 26, 26, painter::panels}, {":/images/Button_combo.png", 24, 24, painter::panels},
    {":/images/button_bg_black.png", 19, 18, painter::panels}, {":/images/button_bg_white.png", 19, 18, painter::panels},
    {":/images/button_bg_image.png", 19, 18, painter::panels}, {":/images/button_bg_transparent.png", 19, 18, painter::panels},
    {":/images/mask_chroma_red.png", 19, 18, painter::panels}, {":/images/mask_chroma_green.png", 19, 18, painter::panels},
    {":/images/mask_chroma_blue.png", 19, 18, painter::panels}, {":/images/icon_external_view.png", 14, 14, painter::panels},
    {":/images/icon_polygon_white.png", 14, 14, painter::panels}, {":/images/icon_settings.png", 14, 13, painter::panels},
    {":/images/icon_stain_on.png", 14, 13, painter::panels}, {":/images/icon_stain_off.png", 14, 13, painter::panels}, {":/images/icon_undo.png", 14, 12, painter::panels},
    {":/images/icon_brush_eraser.png", 15, 12, painter::panels}, {":/images/icon_copy.png", 13, 13, painter::panels}, {":/images/icon_paste.png", 13, 13, painter::panels},
    {":/images/trash.png", 13, 13, painter::panels}, {":/images/icon_mask_border.png", 13, 12, painter::panels}, {":/images/icon_open.png", 13, 12, painter::panels},
    {":/images/icon_save.png", 13, 12, painter::panels}, {":/images/icon_arrow_down.png", 13, 7, painter::panels}, {":/images/icon_arrow_up.png", 13, 7, painter::panels},
    {":/images/icon_arrow_left.png", 7, 13, painter::panels}, {":/images/icon_arrow_right.png", 7, 13, painter::panels},
    {":/images/icon_brush_black.png", 12, 12, painter::panels}, {":/images/icon_brush_white.png", 12, 12, painter::panels},
    {":/images/mask_active.png", 12, 12, painter::panels}, {":/images/mask_inactive.png", 12, 12, painter::panels}, {":/images/pipette.png", 12, 12, painter::panels},
    {":/images/icon_eye.png", 16, 8, painter::panels}, {":/images/icon_eye_disabled.png", 16, 12, painter::panels}, {":/images/icon_undo_small.png", 10, 8, painter::panels},
    {":/images/auswahl.png", 10, 10, painter::panels}, {":/images/auswahl_tuerkis.png", 10, 10, painter::panels}, {":/images/border.png", 9, 9, painter::panels},
    {":/images/border_topless.png", 9, 9, painter::panels}, {":/images/icon_help.png", 7, 11, painter::panels}, {":/images/icon_about.png", 5, 11, painter::panels},
    // The toolkit's widget art.
    {":/gui/button/dark_normal.png", 9, 9, painter::widgets}, {":/gui/button/dark_pressed.png", 9, 9, painter::widgets},
    {":/gui/button/header_normal.png", 9, 9, painter::widgets}, {":/gui/button/header_pressed.png", 9, 9, painter::widgets},
    {":/gui/button/blank_normal.png", 9, 9, painter::widgets}, {":/gui/button/blank_pressed.png", 9, 9, painter::widgets},
    {":/gui/checkbox/checked.png", 16, 16, painter::widgets}, {":/gui/checkbox/unchecked.png", 16, 16, painter::widgets},
    {":/gui/checkbox/disabled_checked.png", 16, 16, painter::widgets}, {":/gui/checkbox/disabled_unchecked.png", 16, 16, painter::widgets},
    {":/gui/checkbox/icon_check.png", 22, 22, painter::widgets}, {":/gui/checkbox/icon_arrow_up_2.png", 26, 14, painter::widgets},
    {":/gui/checkbox/icon_arrow_down_2.png", 26, 14, painter::widgets}, {":/gui/radio/checked.png", 13, 13, painter::widgets},
    {":/gui/radio/unchecked.png", 13, 13, painter::widgets}, {":/gui/radio/disabled_checked.png", 13, 13, painter::widgets},
    {":/gui/radio/disabled_unchecked.png", 13, 13, painter::widgets}, {":/gui/fader/fader_small.png", 85, 3872, painter::widgets},
    {":/gui/fader/fader_small_disabled.png", 85, 3872, painter::widgets}, {":/gui/fader/fader_small_vertical.png", 3872, 85, painter::widgets},
    {":/gui/fader/fader_medium_no_center_mark.png", 200, 4840, painter::widgets},
    {":/gui/fader/fader_normal_center_mark.png", 250, 4840, painter::widgets},
    {":/gui/fader/fader_normal_no_center_mark.png", 250, 4840, painter::widgets},
    {":/gui/fader/fader_normal_center_mark_vertical.png", 4840, 250, painter::widgets},
    {":/gui/fader/fader_normal_no_center_mark_vertical.png", 4840, 250, painter::widgets},
    {":/gui/fader/fader_long_no_center_mark.png", 354, 4840, painter::widgets}, {":/gui/fader/slider_knob.png", 40, 40, painter::shell},
    {":/gui/poti/background.png", 77, 61, painter::widgets}, {":/gui/poti/raster.png", 39, 41, painter::widgets}, {":/gui/poti/gui.png", 69, 4209, painter::widgets},
    {":/gui/panel/border.png", 9, 9, painter::widgets}, {":/gui/panel/border_topless.png", 9, 9, painter::widgets}, {":/gui/combobox/arrow.png", 24, 24, painter::widgets},
    {":/gui/color_cone/color_cone.png", 440, 338, painter::shell}, {":/gui/background_histogram_b_w.png", 363, 80, painter::widgets},
    {":/gui/warning_yellow.png", 47, 41, painter::shell}, {":/gui/ball.png", 15, 15, painter::widgets}, {":/gui/fold_open.png", 15, 15, painter::widgets},
    {":/gui/fold_closed.png", 15, 15, painter::widgets}, {":/gui/icon_arrow_up.png", 13, 7, painter::shell}, {":/gui/icon_arrow_down.png", 13, 7, painter::shell},
    {":/gui/icons_round_buttons/trash.png", 13, 13, painter::shell}, {":/gui/graphics_view/background.png", 20, 20, painter::widgets},
    {":/gui/graphics_view/external_view.png", 14, 14, painter::shell}, {":/graphics_view/background.png", 20, 20, painter::widgets},
    {":/icons_for_small_Buttons_23x22or27x27/plus.png", 11, 11, painter::shell},
    {":/icons_for_small_Buttons_23x22or27x27/copy.png", 13, 13, painter::shell},
    {":/icons_for_small_Buttons_23x22or27x27/paste.png", 13, 13, painter::shell},
    {":/icons_for_small_Buttons_23x22or27x27/diskette.png", 13, 12, painter::shell},
    {":/icons_for_small_Buttons_23x22or27x27/rename.png", 14, 13, painter::shell},
    {":/icons_for_small_Buttons_23x22or27x27/pipette.png", 12, 12, painter::shell},
    {":/icons_for_small_Buttons_23x22or27x27/pfeil_hoch.png", 13, 7, painter::shell},
    {":/icons_for_small_Buttons_23x22or27x27/pfeil_runter.png", 13, 7, painter::shell},
    {":/icons_for_small_Buttons_23x22or27x27/pfeil_links.png", 7, 13, painter::shell},
    {":/icons_for_small_Buttons_23x22or27x27/pfeil_rechts.png", 7, 13, painter::shell},
};

TEST(ArtBundle, EveryPictureOpensAtItsSize)
{
    zev::load_art();
    QStringList absent;
    for (const auto& row : pictures)
    {
        if (!QFile::exists(row.path))
        {
            EXPECT_NE(row.owner, painter::shell) << row.path;
            absent.append(row.path);
            continue;
        }
        QImageReader reader(row.path);
        EXPECT_EQ(reader.format(), "png") << row.path;
        const QImage image = reader.read();
        ASSERT_FALSE(image.isNull()) << row.path;
        if (row.owner != painter::widgets)
        {
            EXPECT_EQ(image.width(), row.width) << row.path;
            EXPECT_EQ(image.height(), row.height) << row.path;
        }
    }
    if (!absent.isEmpty())
        std::printf("Not painted yet: %s\n", qPrintable(absent.join(", ")));
}

TEST(ArtBundle, TheProgramIconHoldsFiveSizes)
{
    zev::load_art();
    QImageReader reader(":/app.ico");
    ASSERT_EQ(reader.imageCount(), 5);
    QList<int> sides;
    for (int i = 0; i < reader.imageCount(); ++i)
    {
        ASSERT_TRUE(reader.jumpToImage(i));
        const QImage image = reader.read();
        ASSERT_FALSE(image.isNull()) << i;
        EXPECT_EQ(image.width(), image.height());
        EXPECT_TRUE(image.hasAlphaChannel());
        sides.append(image.width());
    }
    EXPECT_EQ(sides, (QList<int>{16, 32, 48, 64, 256}));
}
}  // namespace
