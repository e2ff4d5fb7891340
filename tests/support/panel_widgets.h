// A panel's widgets as a test reaches them, where the widget itself is what
// the test is about (a click, typed text, what it shows):
//
//   widgets_of(window->mask).cb_auto_ai_mask().click();
//
// Each panel befriends its specialisation below (src/window/panel_widgets.h);
// an accessor names the member, so a renamed member fails to compile rather
// than when the test runs. One line per widget; the program reaches none of
// them this way.
#pragma once

#include <stdexcept>
#include <string>

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QProgressBar>

#include "src/views/zev_graphics_view_navigation.h"
#include "src/window/background_panel.h"
#include "src/window/header_bar.h"
#include "src/window/manipulations_panel.h"
#include "src/window/mask_panel.h"
#include "src/window/navigation_panel.h"
#include "src/window/panel_widgets.h"
#include "src/window/photo_panel.h"
#include "src/window/save_panel.h"
#include "src/window/theme_panel.h"
#include "src/window/widget_theme.h"
#include "toolkit/widgets/black_white_point_optimizer.h"
#include "toolkit/widgets/button_dark.h"
#include "toolkit/widgets/buttons.h"
#include "toolkit/widgets/checkbox.h"
#include "toolkit/widgets/colorpicker.h"
#include "toolkit/widgets/combobox.h"
#include "toolkit/widgets/dial.h"
#include "toolkit/widgets/fader.h"
#include "toolkit/widgets/label.h"
#include "toolkit/widgets/lineedit.h"
#include "toolkit/widgets/radio.h"
#include "toolkit/widgets/widget_fold.h"

// The widget a panel holds in a member, as the member's own type; a test
// that asks for one not built yet fails at that line (gtest reports the
// exception).
template <typename Widget>
Widget& built_widget(Widget* widget, const char* member)
{
    // Members are checked at each access, not when the wrapper is made, so a wrapper taken early
    // can still reach widgets built later. The message carries the member's name, as in "the panel
    // has not built b_save".
    if (widget == nullptr)
        throw std::runtime_error(std::string("the panel has not built ") + member);
    return *widget;
}

// The one name m serves as the accessor, the member read and the text of the error. The member has
// to be a plain pointer, since built_widget() deduces its type from Widget*. The accessor is const
// yet gives a widget that can be clicked: a const panel makes the pointer const, not what it
// points at.
#define VEL_PANEL_WIDGET(m) \
    auto& m() const { return built_widget(panel.m, #m); }

namespace vel
{
// A full specialisation is an ordinary class, so all its accessors are compiled wherever this
// header is included, used or not; a removed member breaks the build of tests that never ask for
// it. The click helpers of header_bar_widgets.h go through b_save, b_delete and b_reset here.
template <>
struct panel_widgets<header_bar>
{
    // Only a reference: the wrapper owns nothing, is cheap to copy and must not outlive the panel.
    // As the sole data member, and public, it lets widgets_of() fill the wrapper with plain
    // braces.
    const header_bar& panel;
    VEL_PANEL_WIDGET(b_view_photo)
    VEL_PANEL_WIDGET(b_view_mask)
    VEL_PANEL_WIDGET(b_view_background)
    VEL_PANEL_WIDGET(b_view_composite)
    VEL_PANEL_WIDGET(b_view_output)
    VEL_PANEL_WIDGET(b_help)
    VEL_PANEL_WIDGET(view_mode_group)
    VEL_PANEL_WIDGET(b_delete)
    VEL_PANEL_WIDGET(b_save)
    VEL_PANEL_WIDGET(b_save_folder)
    VEL_PANEL_WIDGET(b_reset)
    VEL_PANEL_WIDGET(b_settings)
    VEL_PANEL_WIDGET(b_about)
};

// Each wrapper follows the same pattern, with the reference called panel because the macro reads
// panel.m; another name would not compile.
template <>
struct panel_widgets<navigation_panel>
{
    const navigation_panel& panel;
    VEL_PANEL_WIDGET(fold_navigator)
    VEL_PANEL_WIDGET(view_navigator)
    VEL_PANEL_WIDGET(b_zoom_fit)
    VEL_PANEL_WIDGET(b_zoom_100)
    VEL_PANEL_WIDGET(background_color_slider)
    VEL_PANEL_WIDGET(b_external_view)
    VEL_PANEL_WIDGET(b_pipette)
    VEL_PANEL_WIDGET(b_border_padding)
    VEL_PANEL_WIDGET(combo_zoom)
    VEL_PANEL_WIDGET(fader_zoom)
    VEL_PANEL_WIDGET(colorpicker)
};

template <>
struct panel_widgets<photo_panel>
{
    const photo_panel& panel;
    VEL_PANEL_WIDGET(fold_photo)
    VEL_PANEL_WIDGET(le_open_file_input)
    VEL_PANEL_WIDGET(b_photo_prev)
    VEL_PANEL_WIDGET(b_photo_next)
    VEL_PANEL_WIDGET(cb_auto_save)
    VEL_PANEL_WIDGET(cb_detect_newcomer)
    VEL_PANEL_WIDGET(cb_ignore_orientation)
    VEL_PANEL_WIDGET(label_heading_shift)
    VEL_PANEL_WIDGET(label_heading_scale)
    VEL_PANEL_WIDGET(b_shift_up)
    VEL_PANEL_WIDGET(b_shift_down)
    VEL_PANEL_WIDGET(b_shift_left)
    VEL_PANEL_WIDGET(b_shift_right)
    VEL_PANEL_WIDGET(b_fit_photo)
    VEL_PANEL_WIDGET(label_photo_shift_x)
    VEL_PANEL_WIDGET(label_photo_shift_y)
    VEL_PANEL_WIDGET(dial_photo_scale)
    VEL_PANEL_WIDGET(dial_photo_scale_text)
    VEL_PANEL_WIDGET(le_lut_file)
    VEL_PANEL_WIDGET(b_remove_lut)
    VEL_PANEL_WIDGET(b_lut_enabled)
    VEL_PANEL_WIDGET(dial_lut)
    VEL_PANEL_WIDGET(dial_lut_text)
};

// mask_panel_widgets.h builds on these names: mask_optimizer() uses optimizer, and tool_button()
// maps ids 0 to 4 to the two brushes, the eraser and the two polygons. It takes the addresses of
// its seven buttons before it picks one, so a single button not yet built makes it throw for every
// id.
template <>
struct panel_widgets<mask_panel>
{
    const mask_panel& panel;
    VEL_PANEL_WIDGET(fold_mask)
    VEL_PANEL_WIDGET(optimizer)
    VEL_PANEL_WIDGET(cb_auto_ai_mask)
    VEL_PANEL_WIDGET(brush_group)
    VEL_PANEL_WIDGET(button_brush_black)
    VEL_PANEL_WIDGET(button_brush_white)
    VEL_PANEL_WIDGET(button_eraser)
    VEL_PANEL_WIDGET(button_polygon_black)
    VEL_PANEL_WIDGET(button_polygon_white)
    VEL_PANEL_WIDGET(b_copy_markings)
    VEL_PANEL_WIDGET(b_paste_markings)
    VEL_PANEL_WIDGET(b_highlight_markings)
    VEL_PANEL_WIDGET(b_clear_markings)
    VEL_PANEL_WIDGET(b_calculate_mask)
    VEL_PANEL_WIDGET(b_calculate_all_in_folder)
    VEL_PANEL_WIDGET(progress_ai_mask)
    VEL_PANEL_WIDGET(checkbox_shrink_mask)
    VEL_PANEL_WIDGET(checkbox_aspect_ratio)
    VEL_PANEL_WIDGET(le_aspect_ratio_numerator)
    VEL_PANEL_WIDGET(le_aspect_ratio_denominator)
    VEL_PANEL_WIDGET(label_brush_smoothness)
    VEL_PANEL_WIDGET(fader_brush_smoothness)
    VEL_PANEL_WIDGET(fader_stain_remover)
    VEL_PANEL_WIDGET(fader_hole_remover)
    VEL_PANEL_WIDGET(fader_mask_enlarge)
    VEL_PANEL_WIDGET(fader_mask_blur)
    VEL_PANEL_WIDGET(le_brush_smoothness)
    VEL_PANEL_WIDGET(le_stain_remover)
    VEL_PANEL_WIDGET(le_hole_remover)
    VEL_PANEL_WIDGET(le_mask_enlarge)
    VEL_PANEL_WIDGET(le_mask_blur)
    VEL_PANEL_WIDGET(b_show_stain_remover)
    VEL_PANEL_WIDGET(mask_blur_alt)
};

template <>
struct panel_widgets<background_panel>
{
    const background_panel& panel;
    VEL_PANEL_WIDGET(fold_background)
    VEL_PANEL_WIDGET(le_background_file)
    VEL_PANEL_WIDGET(b_background_transparent)
    VEL_PANEL_WIDGET(b_background_white)
    VEL_PANEL_WIDGET(b_background_black)
    VEL_PANEL_WIDGET(b_background_image)
    VEL_PANEL_WIDGET(fader_background_blur)
    VEL_PANEL_WIDGET(le_background_blur)
    VEL_PANEL_WIDGET(fader_tinting)
    VEL_PANEL_WIDGET(le_tinting)
    VEL_PANEL_WIDGET(fader_shadow_strength)
    VEL_PANEL_WIDGET(le_shadow_strength)
};

// tool_button() takes its ids 5 and 6 from here, the rotation and the alignment button, so these
// must be built even when a test asks for a mask tool.
template <>
struct panel_widgets<manipulations_panel>
{
    const manipulations_panel& panel;
    VEL_PANEL_WIDGET(fold_shadow)
    VEL_PANEL_WIDGET(button_rotation_mode)
    VEL_PANEL_WIDGET(button_alignment_mode)
    VEL_PANEL_WIDGET(dial_rotation)
    VEL_PANEL_WIDGET(dial_rotation_text)
    VEL_PANEL_WIDGET(cb_rotation_bilinear)
    VEL_PANEL_WIDGET(cb_rotation_correction)
};

// built_widget() accepts a pointer to any type, so a member need not be a QWidget to be listed.
template <>
struct panel_widgets<theme_panel>
{
    const theme_panel& panel;
    VEL_PANEL_WIDGET(fold_theme)
    VEL_PANEL_WIDGET(b_add_theme)
    VEL_PANEL_WIDGET(layout_themes)
};

// Wraps a single tile, not the panel that holds the tiles. The leading :: picks the class of the
// global namespace, whatever vel declares. Its b_delete is the tile's own and apart from the
// header bar's: the type given to widgets_of() decides which one a test gets.
template <>
struct panel_widgets<::widget_theme>
{
    const ::widget_theme& panel;
    VEL_PANEL_WIDGET(b_delete)
    VEL_PANEL_WIDGET(b_update)
    VEL_PANEL_WIDGET(b_apply)
};

// To list another member, add a line with its exact name; the header that defines its type must be
// included above before a test can call anything on it.
template <>
struct panel_widgets<save_panel>
{
    const save_panel& panel;
    VEL_PANEL_WIDGET(fold_save)
    VEL_PANEL_WIDGET(le_output_file)
    VEL_PANEL_WIDGET(rb_output_keep_size)
    VEL_PANEL_WIDGET(cb_output_shrink_rect_as_subject_size)
    VEL_PANEL_WIDGET(rb_output_size)
    VEL_PANEL_WIDGET(le_output_size_x)
    VEL_PANEL_WIDGET(le_output_size_y)
    VEL_PANEL_WIDGET(cb_output_scaling)
    VEL_PANEL_WIDGET(le_output_size_border)
    VEL_PANEL_WIDGET(rb_output_size_px)
    VEL_PANEL_WIDGET(rb_output_size_percent)
    VEL_PANEL_WIDGET(rb_output_keep_motive)
    VEL_PANEL_WIDGET(le_output_keep_motive_border)
    VEL_PANEL_WIDGET(rb_output_keep_motive_px)
    VEL_PANEL_WIDGET(rb_output_keep_motive_percent)
    VEL_PANEL_WIDGET(rb_output_only_center)
};
}  // namespace vel

#undef VEL_PANEL_WIDGET

// The widgets of a panel (or of a theme tile).
template <typename Panel>
vel::panel_widgets<Panel> widgets_of(const Panel& panel)
{
    // Binds the reference to the caller's panel and copies nothing of it. The specialisation
    // follows the argument's static type, so an object seen as a class derived from a panel would
    // not find that panel's accessors.
    return {panel};
}
