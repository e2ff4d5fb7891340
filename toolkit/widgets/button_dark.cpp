/*
 * A push button whose face comes from a style sheet and whose icon is painted over it in a normal,
 * highlighted or half-transparent disabled form. The style setters store their values and let
 * rebuild_style() compose the whole sheet again from base_template. The icon setters load a file
 * into an img_highlighter, which colours the three forms ahead of painting, and put into
 * icon_paint a closure that picks the form from the button's state at paint time. Since icon_paint
 * is a single slot, the last icon setter called decides what is drawn. The mouse handlers add
 * momentary checking and deselection within an exclusive group.
 */
#include "toolkit/widgets/button_dark.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <QButtonGroup>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMouseEvent>
#include <QPainter>

#include "toolkit/core/assert.h"
#include "toolkit/core/regular_file.h"
#include "toolkit/widgets/art.h"
#include "toolkit/widgets/dark_style.h"

namespace zev
{
// Read while a constructor builds base_template, so a change affects only buttons created
// afterwards.
bool button_dark::default_padding = true;

namespace
{
// Every pixel of an ARGB32 image (straight alpha), row by row.
template <typename Change>
void for_each_pixel(QImage& image, Change change)
{
    for (int y = 0; y < image.height(); ++y)
    {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            row[x] = change(row[x]);
    }
}

int clamp_channel(int value)
{
    // qRgba keeps just the low 8 bits of a channel, so an unclamped 270 would wrap round to 14.
    return std::clamp(value, 0, 255);
}
}  // namespace

button_dark::img_highlighter::img_highlighter() = default;
button_dark::img_highlighter::~img_highlighter() = default;

void button_dark::img_highlighter::load()
{
    // Palette and 24-bit files become 32-bit ARGB first: the colouring works
    // on whole 32-bit pixels.
    // The program's own icons are the build's decoded pixels (zev::art_image).
    const QImage loaded =
        (path.startsWith(QLatin1String(":/")) ? art_image(path) : QImage(path)).convertToFormat(QImage::Format_ARGB32);
    // Three deep copies, because colorize() rewrites the forms in place and each needs its own
    // pixels. An image that fails to load leaves them null with width 0, and the loops over them
    // then do nothing.
    normal = std::make_unique<QImage>(loaded.copy());
    highlight = std::make_unique<QImage>(loaded.copy());
    disabled = std::make_unique<QImage>(loaded.copy());
    colorize();
    image_width = normal->width();
}

void button_dark::img_highlighter::colorize()
{
    if (!normal || !highlight || !disabled)
        return;
    // Flat tint: the icon serves as a mask, its own colours are dropped and only its alpha
    // survives. The disabled form halves that alpha, for example 200 to 100.
    if (!keep_colors)
    {
        const pixel_argb normal_rgb = normal_color;
        const pixel_argb highlight_rgb = highlight_color;
        for_each_pixel(*normal, [&](QRgb pixel) {
            return qRgba(normal_rgb.red, normal_rgb.green, normal_rgb.blue, qAlpha(pixel));
        });
        for_each_pixel(*highlight, [&](QRgb pixel) {
            return qRgba(highlight_rgb.red, highlight_rgb.green, highlight_rgb.blue, qAlpha(pixel));
        });
        for_each_pixel(*disabled, [&](QRgb pixel) {
            return qRgba(normal_rgb.red, normal_rgb.green, normal_rgb.blue, qAlpha(pixel) >> 1);
        });
        return;
    }

    // The icon's own pixel nearest to the normal colour is the reference the
    // highlight shift is measured from.
    QRgb reference = qRgb(0, 0, 0);
    // The distance is the sum of three channel differences, so 765 (3 * 255) is its maximum. On a
    // tie the first pixel in row order stays the reference.
    int best = 765;
    for (int y = 0; y < normal->height() && best > 0; ++y)
    {
        const auto* row = reinterpret_cast<const QRgb*>(normal->constScanLine(y));
        for (int x = 0; x < normal->width(); ++x)
        {
            const int distance = std::abs(qRed(row[x]) - normal_color.red) +
                                 std::abs(qGreen(row[x]) - normal_color.green) +
                                 std::abs(qBlue(row[x]) - normal_color.blue);
            if (distance < best)
            {
                best = distance;
                reference = row[x];
                // The break leaves just this row; the outer loop stops on its own test of best.
                if (best == 0)
                    break;
            }
        }
    }
    // One shift per channel moves the whole icon and so keeps its shading. With a highlight red of
    // 240 and a reference red of 200 the shift is 40: a pixel's 100 becomes 140, and 230 is
    // clamped to 255. The normal form keeps the file's colours.
    const int shift_red = highlight_color.red - qRed(reference);
    const int shift_green = highlight_color.green - qGreen(reference);
    const int shift_blue = highlight_color.blue - qBlue(reference);
    for_each_pixel(*highlight, [&](QRgb pixel) {
        return qRgba(clamp_channel(qRed(pixel) + shift_red), clamp_channel(qGreen(pixel) + shift_green),
                     clamp_channel(qBlue(pixel) + shift_blue), qAlpha(pixel));
    });
    for_each_pixel(*disabled, [](QRgb pixel) {
        return qRgba(qRed(pixel), qGreen(pixel), qBlue(pixel), qAlpha(pixel) >> 1);
    });
}

void button_dark::img_highlighter::refresh()
{
    // Reloads from the file instead of recolouring, since a flat tint has already overwritten the
    // icon's own colours.
    if (!path.isEmpty())
        load();
}

// The closure holds a pointer to this object, which must outlive it, and reads the images when it
// paints, so a later reload shows without a new closure. A coordinate of -1 centres the icon on
// that axis; scale_icon ignores both coordinates.
std::function<void(QPainter&, QPushButton*)> button_dark::img_highlighter::get_custom_paint_ex(int x, int y)
{
    return [this, x, y](QPainter& painter, QPushButton* button) {
        if (!normal || !highlight || !disabled)
            return;
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        auto* dark = qobject_cast<button_dark*>(button);
        ZEV_ASSERT(dark != nullptr);
        const bool checked = button->isCheckable() && button->isChecked();
        const QImage* form = normal.get();
        // Disabled is tested first, so a disabled button shows no highlight even when checked or
        // under the mouse.
        if (button->testAttribute(Qt::WA_Disabled))
            form = disabled.get();
        else if (button->testAttribute(Qt::WA_UnderMouse) || (dark->highlight_when_checked && checked))
            form = highlight.get();

        const int width = button->width();
        const int height = button->height();
        if (!dark->scale_icon)
        {
            const int left = x == -1 ? (width - form->width()) / 2 : x;
            const int top = y == -1 ? (height - form->height()) / 2 : y;
            painter.drawImage(QPoint(left, top), *form);
        }
        else
        {
            // Without a scaled width the icon is stretched over the whole button. With one, its
            // height follows the button's proportions, not the icon's: width 20 on a 40 by 30
            // button gives height 15, placed at (10, 8).
            QRect target = button->rect();
            const int scaled_width = dark->scaled_icon_width;
            if (scaled_width >= 1)
            {
                const int scaled_height = static_cast<int>(
                    std::round(static_cast<float>(scaled_width) / static_cast<float>(width) * static_cast<float>(height)));
                target = QRect(width / 2 - scaled_width / 2, height / 2 - scaled_height / 2, scaled_width, scaled_height);
            }
            painter.drawImage(target, *form);
        }
        if (dark->checked_frame && checked)
        {
            // The 2-pixel pen is centred on the widget's edge, where its outer half is clipped, so
            // a frame 1 pixel wide remains visible.
            painter.setPen(QPen(QColor(129, 136, 133), 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(0, 0, width, height);
        }
    };
}

button_dark::button_dark(const QString& text, QWidget* parent) : QPushButton(text, parent)
{
    load_art();
    // %1 is the image name, %2 the alignment and %3 the place for extra declarations. %3 stands
    // after the template's own color, so a text colour put there wins.
    base_template = QStringLiteral(
                        "QPushButton{color:rgb(198,213,210);border-style:none;border-width:3px;border-image:url(:/gui/"
                        "button/%1_normal.png) 3 stretch;text-align:%2;%3;background:transparent;") +
                    (default_padding ? QStringLiteral("padding: 0.25em 1em;") : QString()) +
                    QStringLiteral("}QPushButton::hover{color:#f0f0f0;}") + QLatin1String(tooltip_rule);
    rebuild_style();
    setFocusPolicy(Qt::NoFocus);
}

button_dark::button_dark(QWidget* parent) : button_dark(QString(), parent)
{
}

button_dark::~button_dark() = default;

void button_dark::rebuild_style()
{
    // Starting from the untouched template each time lets the setters be called in any order and
    // repeatedly without rules piling up.
    QString sheet = base_template;
    if (checked_border)
        sheet += checked_rule;
    if (pressed_border)
        sheet += pressed_rule;
    // The flat variants' templates hold no markers.
    if (sheet.contains(QLatin1String("%1")))
        sheet = sheet.arg(image_name, text_alignment);
    QString declarations;
    // Zero means no padding declaration of its own, not a padding of zero.
    if (padding != 0)
        declarations += padding_template.arg(padding);
    if (use_text_color)
        declarations += QStringLiteral("color:rgba(%1,%2,%3,%4);")
                            .arg(text_color.red)
                            .arg(text_color.green)
                            .arg(text_color.blue)
                            .arg(text_color.alpha);
    // The disabled rule is added after the image name and alignment are filled in, so that step
    // cannot touch it. It gets the text colour without its alpha.
    if (use_text_color)
        sheet += disabled_template.arg(text_color.red).arg(text_color.green).arg(text_color.blue);
    else
        sheet += default_disabled_rule;
    // A plain replace does nothing when the marker is absent, where arg() would print a warning.
    sheet.replace(QLatin1String("%3"), declarations);
    setStyleSheet(sheet);
}

void button_dark::set_image_name(const QString& name)
{
    image_name = name;
    rebuild_style();
}

void button_dark::set_text_align(const QString& alignment)
{
    text_alignment = alignment;
    rebuild_style();
}

void button_dark::set_state_styles(state_styles styles)
{
    // All four flags are assigned, so a style left out of the argument is switched off.
    checked_frame = styles.testFlag(state_style::checked_frame);
    checked_border = styles.testFlag(state_style::checked_border);
    highlight_when_checked = styles.testFlag(state_style::highlight_when_checked);
    pressed_border = styles.testFlag(state_style::pressed_border);
    rebuild_style();
}

void button_dark::set_padding(int pixels)
{
    padding = pixels;
    rebuild_style();
}

void button_dark::set_text_color(const pixel_argb& colour)
{
    text_color = colour;
    use_text_color = true;
    rebuild_style();
}

void button_dark::reset_text_color()
{
    use_text_color = false;
    rebuild_style();
}

void button_dark::load_icon(img_highlighter& target, const QString& path, const pixel_argb& highlight,
                            const pixel_argb& normal)
{
    target.normal_color = normal;
    target.highlight_color = highlight;
    // Recolours the icon already loaded, so if the new path can't be opened the old icon stays, in
    // the new colours. If there was none, the forms stay null and the closure draws nothing.
    target.refresh();
    if (zev::is_regular_file(path))
    {
        target.path = path;
        target.load();
    }
    else
        qWarning("Can't open icon: '%s'.", path.toUtf8().constData());
}

void button_dark::keep_colors_of(img_highlighter& target)
{
    target.keep_colors = true;
    target.refresh();
}

void button_dark::set_icon(const QString& path, int x, int y, const pixel_argb& highlight, const pixel_argb& normal)
{
    load_icon(icon, path, highlight, normal);
    // Replaces any checked or pressed switching, so call this before set_checked_icon() or
    // set_pressed_icon().
    icon_paint = icon.get_custom_paint_ex(x, y);
    update();
}

void button_dark::set_icon_keep_colors(const QString& path, int x, int y, const pixel_argb& highlight,
                                       const pixel_argb& normal)
{
    // The flag must be on before set_icon() loads the new file, or the flat tint would be applied.
    // set_icon() does not clear it, so later plain calls keep the colours too.
    keep_colors_of(icon);
    set_icon(path, x, y, highlight, normal);
}

void button_dark::set_checked_icon(const QString& path, int x, int y, const pixel_argb& highlight,
                                   const pixel_argb& normal)
{
    checked_border = false;
    load_icon(checked_icon, path, highlight, normal);
    auto when_checked = checked_icon.get_custom_paint_ex(x, y);
    // The ordinary icon is wrapped again with this call's x and y; the position given to
    // set_icon() no longer counts.
    auto otherwise = icon.get_custom_paint_ex(x, y);
    icon_paint = [when_checked, otherwise](QPainter& painter, QPushButton* button) {
        if (button->isChecked())
            when_checked(painter, button);
        else
            otherwise(painter, button);
    };
    update();
}

void button_dark::set_checked_icon_keep_colors(const QString& path, int x, int y, const pixel_argb& highlight,
                                               const pixel_argb& normal)
{
    keep_colors_of(checked_icon);
    set_checked_icon(path, x, y, highlight, normal);
}

void button_dark::set_pressed_icon(const QString& path, int x, int y, const pixel_argb& highlight,
                                   const pixel_argb& normal)
{
    load_icon(pressed_icon, path, highlight, normal);
    auto when_down = pressed_icon.get_custom_paint_ex(x, y);
    auto otherwise = icon.get_custom_paint_ex(x, y);
    // This takes the place of a checked icon's closure: the two kinds of switching do not combine.
    icon_paint = [when_down, otherwise](QPainter& painter, QPushButton* button) {
        if (button->isDown())
            when_down(painter, button);
        else
            otherwise(painter, button);
    };
    update();
}

void button_dark::set_pressed_icon_keep_colors(const QString& path, int x, int y, const pixel_argb& highlight,
                                               const pixel_argb& normal)
{
    keep_colors_of(pressed_icon);
    set_pressed_icon(path, x, y, highlight, normal);
}

void button_dark::set_fixed_width_around_icon(int left, int right)
{
    // Uses the width of the icon file last loaded, not the scaled width, so load the icon first.
    // Margins of 6 around a 16-pixel icon give 28.
    setFixedWidth(left + icon.image_width + right);
}

void button_dark::mousePressEvent(QMouseEvent* event)
{
    // Kept until the end of the release, so that slots run by the click can still read the
    // modifiers.
    press_modifiers = static_cast<int>(event->modifiers());
    if (isCheckable() && momentary_check &&
        (event->button() == Qt::LeftButton || event->button() == Qt::RightButton))
    {
        // The left button checks for as long as it is held; the right one toggles and the state
        // stays. Returning here keeps the base class from marking the button down, so its release
        // handling emits no clicked().
        setChecked(event->button() == Qt::LeftButton ? true : !isChecked());
        return;
    }
    QPushButton::mousePressEvent(event);
}

void button_dark::mouseReleaseEvent(QMouseEvent* event)
{
    QButtonGroup* buttons = group();
    if (buttons != nullptr && buttons->exclusive() && deselectable && buttons->checkedButton() == this &&
        isChecked())
    {
        // An exclusive group refuses to uncheck its checked button, so exclusivity is lifted for
        // the moment. The base release normally toggles the button off, and setChecked(false)
        // settles the state if it did not.
        buttons->setExclusive(false);
        QPushButton::mouseReleaseEvent(event);
        setChecked(false);
        buttons->setExclusive(true);
        if (release_handler)
            release_handler(event);
    }
    else
    {
        if (isCheckable() && isChecked() && momentary_check && event->button() == Qt::LeftButton)
            setChecked(false);
        // Runs before the base class handles the release, so the handler sees the check state from
        // before an ordinary click toggles it. In the branch above it runs after the change.
        if (release_handler)
            release_handler(event);
        QPushButton::mouseReleaseEvent(event);
    }
    press_modifiers = 0;
}

void button_dark::paintEvent(QPaintEvent* event)
{
    if (paint_base)
        QPushButton::paintEvent(event);
    // Created only after the base class has finished, as a widget can have just one active
    // painter. The order puts the icon over the face and custom_paint on top.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    if (icon_paint)
        icon_paint(painter, this);
    if (custom_paint)
        custom_paint(painter);
}

void button_dark::dragEnterEvent(QDragEnterEvent* event)
{
    // Accepts whatever is dragged in, without looking at its data; choosing what to use is left to
    // drop_handler.
    event->acceptProposedAction();
}

void button_dark::dropEvent(QDropEvent* event)
{
    if (drop_handler)
        drop_handler(event);
    else
        QWidget::dropEvent(event);
}
}  // namespace zev
