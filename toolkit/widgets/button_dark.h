// The push button of the dark look. Its frame is drawn by the style sheet from
// nine-slice art (":/gui/button/<image name>_normal.png" and "_pressed.png"),
// and its sheet is rebuilt from templates whenever a setting changes. It can
// draw an icon in a normal, a highlighted (under the mouse, or while checked)
// and a disabled form, all derived from one icon file by recolouring it.
#pragma once

#include <functional>
#include <memory>

#include <QFlags>
#include <QImage>
#include <QPushButton>
#include <QString>

#include "toolkit/image/pixel.h"

class QDropEvent;
class QMouseEvent;
class QPainter;

namespace zev
{
class button_dark : public QPushButton
{
    Q_OBJECT

public:
    // One icon in its three forms.
    class img_highlighter
    {
    public:
        img_highlighter();
        ~img_highlighter();
        img_highlighter(const img_highlighter&) = delete;
        img_highlighter& operator=(const img_highlighter&) = delete;

        // Loads path into the three forms (as 32-bit ARGB, whatever the file
        // holds) and colours them.
        void load();
        // Recolour mode: the file is an alpha mask; normal and disabled take
        // normal_color, highlight takes highlight_color, disabled is half as
        // opaque. Keep-colours mode: highlight is shifted by highlight_color
        // minus the icon's pixel nearest to normal_color.
        void colorize();
        // Reloads when there is a path.
        void refresh();
        // Draws the form that fits the button's state at x, y (-1 centres).
        std::function<void(QPainter&, QPushButton*)> get_custom_paint_ex(int x, int y);

        pixel_argb normal_color{0xff000000u};
        pixel_argb highlight_color{0xff000000u};
        QString path;
        std::unique_ptr<QImage> normal;
        std::unique_ptr<QImage> highlight;
        std::unique_ptr<QImage> disabled;
        int image_width = 0;
        bool keep_colors = false;
    };

    explicit button_dark(const QString& text, QWidget* parent = nullptr);
    explicit button_dark(QWidget* parent = nullptr);
    ~button_dark() override;

    // "dark", "header" or "blank".
    void set_image_name(const QString& name);
    void set_text_align(const QString& alignment);
    // The rules the button adds for its states; those not given are left out.
    enum class state_style
    {
        // A frame painted around the checked button.
        checked_frame = 0x1,
        // The pressed art as the checked button's border.
        checked_border = 0x2,
        // The highlighted icon while checked.
        highlight_when_checked = 0x4,
        // The pressed art while the button is held down.
        pressed_border = 0x8,
    };
    Q_DECLARE_FLAGS(state_styles, state_style)
    // Callers make the button checkable afterwards.
    void set_state_styles(state_styles styles);
    void set_padding(int pixels);
    void set_text_color(const pixel_argb& colour);
    void reset_text_color();

    // x, y place the icon's top left corner; -1 centres it. A missing file is
    // reported ("Can't open icon: '<path>'.") and the icon keeps what it had.
    void set_icon(const QString& path, int x, int y, const pixel_argb& highlight, const pixel_argb& normal);
    void set_icon_keep_colors(const QString& path, int x, int y, const pixel_argb& highlight,
                              const pixel_argb& normal);
    // Shown while checked; also drops the checked border rule at the next rebuild.
    void set_checked_icon(const QString& path, int x, int y, const pixel_argb& highlight, const pixel_argb& normal);
    void set_checked_icon_keep_colors(const QString& path, int x, int y, const pixel_argb& highlight,
                                      const pixel_argb& normal);
    // Shown while held down.
    void set_pressed_icon(const QString& path, int x, int y, const pixel_argb& highlight, const pixel_argb& normal);
    void set_pressed_icon_keep_colors(const QString& path, int x, int y, const pixel_argb& highlight,
                                      const pixel_argb& normal);
    void set_fixed_width_around_icon(int left, int right);
    int get_press_modifiers() const { return press_modifiers; }

    // Read by the constructor: adds "padding: 0.25em 1em;" to the main rule.
    static bool default_padding;

    // Templates: %1 image name, %2 text alignment, %3 padding and colour.
    QString base_template;
    QString default_disabled_rule = QStringLiteral("QPushButton::disabled{color:rgba(129,136,133,50%);}");
    QString disabled_template = QStringLiteral("QPushButton::disabled{color:rgba(%1,%2,%3,50%);}");
    QString checked_rule = QStringLiteral(
        "QPushButton::checked{border-style:none;border-width:3px;border-image:url(:/gui/button/%1_pressed.png) 3 "
        "stretch;}");
    QString pressed_rule = QStringLiteral(
        "QPushButton::pressed{border-style:none;border-width:3px;border-image:url(:/gui/button/%1_pressed.png) 3 "
        "stretch;}");
    QString padding_template = QStringLiteral("padding-left: %1px; padding-right: %1px;");
    QString default_image_name = QStringLiteral("dark");
    QString default_text_alignment = QStringLiteral("center");
    QString image_name = QStringLiteral("dark");
    QString text_alignment = QStringLiteral("center");

    img_highlighter icon;
    img_highlighter checked_icon;
    img_highlighter pressed_icon;
    bool checked_frame = false;
    bool highlight_when_checked = true;
    bool checked_border = true;
    bool pressed_border = true;
    // A release on the checked button of an exclusive group unchecks it.
    bool deselectable = false;
    int padding = 0;
    pixel_argb text_color{0xff000000u};
    bool use_text_color = false;
    // Checkable buttons only: a left press checks until the release (a held
    // preview), a right press latches or unlatches.
    bool momentary_check = false;
    int press_modifiers = 0;
    std::function<void(QPainter&)> custom_paint;
    std::function<void(QPainter&, QPushButton*)> icon_paint;
    std::function<void(QDropEvent*)> drop_handler;
    std::function<void(QMouseEvent*)> release_handler;
    bool scale_icon = false;
    int scaled_icon_width = 0;  // below 1: the whole button
    bool paint_base = true;

protected:
    void rebuild_style();

    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void load_icon(img_highlighter& target, const QString& path, const pixel_argb& highlight,
                   const pixel_argb& normal);
    static void keep_colors_of(img_highlighter& target);
};
}  // namespace zev

Q_DECLARE_OPERATORS_FOR_FLAGS(zev::button_dark::state_styles)
