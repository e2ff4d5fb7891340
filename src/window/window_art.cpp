/*
 * Supplies the fixed list of image paths that are to be decoded ahead of the widgets that show
 * them. The paths start with ":/", so they name entries of Qt's resource system and not files on
 * disk. The function only names the images: it opens and decodes nothing, and whoever takes the
 * list does the loading in the order given.
 */
#include "src/window/window_art.h"

// Builds a new list on each call and touches no shared state, so it needs no widget or window to
// exist and the caller may change its copy freely.
QStringList vel::window_art()
{
    // The entries are grouped by the part of the window that uses them, and the groups follow the
    // order in which those parts are built. A new image belongs in the group of its builder, at
    // the place where it is asked for. The paths are plain strings, so the compiler does not
    // notice a misspelt or renamed one.
    return {
        // The header bar.
        QStringLiteral(":/images/icon_undo.png"),
        QStringLiteral(":/images/icon_settings.png"),
        QStringLiteral(":/images/icon_about.png"),
        QStringLiteral(":/images/icon_help.png"),
        QStringLiteral(":/images/icon_mode_0.png"),
        QStringLiteral(":/images/icon_mode_1.png"),
        QStringLiteral(":/images/icon_mode_2.png"),
        QStringLiteral(":/images/icon_mode_3.png"),
        QStringLiteral(":/images/icon_mode_4.png"),
        QStringLiteral(":/images/icon_trash_big.png"),
        QStringLiteral(":/images/icon_save_picture.png"),
        QStringLiteral(":/images/icon_save_folder.png"),
        // The main view's backdrop.
        QStringLiteral(":/gui/graphics_view/background.png"),
        // The navigator.
        QStringLiteral(":/gui/poti/gui.png"),
        QStringLiteral(":/gui/poti/background.png"),
        QStringLiteral(":/images/icon_external_view.png"),
        QStringLiteral(":/images/pipette.png"),
        QStringLiteral(":/images/auswahl.png"),
        QStringLiteral(":/gui/fader/fader_small.png"),
        QStringLiteral(":/gui/fader/fader_small_disabled.png"),
        // The photo panel.
        QStringLiteral(":/images/icon_open.png"),
        QStringLiteral(":/images/icon_arrow_left.png"),
        QStringLiteral(":/images/icon_arrow_right.png"),
        QStringLiteral(":/images/icon_arrow_up.png"),
        QStringLiteral(":/images/icon_arrow_down.png"),
        QStringLiteral(":/images/icon_undo_small.png"),
        QStringLiteral(":/images/icon_eye_disabled.png"),
        QStringLiteral(":/images/icon_eye.png"),
        // The mask panel.
        QStringLiteral(":/gui/background_histogram_b_w.png"),
        QStringLiteral(":/gui/ball.png"),
        QStringLiteral(":/images/icon_brush_black.png"),
        QStringLiteral(":/images/icon_brush_white.png"),
        QStringLiteral(":/images/icon_brush_eraser.png"),
        QStringLiteral(":/images/icon_polygon_white.png"),
        QStringLiteral(":/images/icon_copy.png"),
        QStringLiteral(":/images/icon_paste.png"),
        QStringLiteral(":/images/mask_active.png"),
        QStringLiteral(":/images/mask_inactive.png"),
        QStringLiteral(":/gui/fader/fader_medium_no_center_mark.png"),
        QStringLiteral(":/images/icon_stain_on.png"),
        QStringLiteral(":/images/icon_stain_off.png"),
        // The panels below them: the background's buttons and faders, the
        // dials' raster, a theme's delete button.
        QStringLiteral(":/images/button_bg_transparent.png"),
        QStringLiteral(":/images/button_bg_white.png"),
        QStringLiteral(":/images/button_bg_black.png"),
        QStringLiteral(":/images/button_bg_image.png"),
        QStringLiteral(":/gui/fader/fader_normal_no_center_mark.png"),
        QStringLiteral(":/gui/poti/raster.png"),
        QStringLiteral(":/images/trash.png"),
        // The application's icon, set once the widgets are built.
        QStringLiteral(":/app.ico"),
    };
}
