/*
 * Gives Qt buttons and a combo box their own click feedback, group rules and drawing by overriding
 * mouse and paint handlers. The flashing button handles a release itself and emits the signals,
 * and a timer ends the flash. Toggle buttons let Qt change the checked state; the toggled signal
 * then leads into the group check, which clears the others through the shared list. Frames are
 * drawn after the base class has painted, so they lie on top. The flat and round buttons only swap
 * style templates and rebuild the sheet.
 */
#include "toolkit/widgets/buttons.h"

#include <algorithm>

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QTextDocument>
#include <QTimer>

#include "toolkit/widgets/dark_style.h"
#include "toolkit/widgets/stylesheet.h"

namespace zev
{
namespace
{
// Both styles take up 2 pixels on each side, as margin at rest and as border while lit, so the
// label does not shift when the flash starts or ends.
const char rest_style[] = "border:none;margin:2px 2px 2px 2px;";
const char highlight_style[] = "margin:0px 0px 0px 0px;border:2px solid rgb(222,222,222);";

void merge(QWidget* widget, const char* text)
{
    QString declarations = QString::fromLatin1(text);
    qt::merge_style_sheet(widget, declarations);
}

// Call it from the widget's paint event once the base class has painted, or the base drawing would
// cover the frame.
void draw_frame(QWidget* widget, const QRect& frame)
{
    QPainter painter(widget);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(QPen(QColor(222, 222, 222), 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(frame);
}
}  // namespace

button::button(const QString& text, QWidget* parent) : QPushButton(text, parent)
{
    merge(this, rest_style);
    setFocusPolicy(Qt::NoFocus);
}

// QRect's right() and bottom() are inclusive: for a frame at 0, 0 of 100 by 30 they are 99 and 29,
// so the highlight runs from (4, 4) to (100, 30).
button::button(QWidget* parent, const QRect& frame)
    : QPushButton(parent),
      highlight_frame(QPoint(frame.left() + 4, frame.top() + 4), QPoint(frame.right() + 1, frame.bottom() + 1))
{
    merge(this, rest_style);
    setFocusPolicy(Qt::NoFocus);
}

void button::mouseReleaseEvent(QMouseEvent*)
{
    // The release does not reach QAbstractButton, which would emit the
    // signals itself; it must not leave the button drawn as held down.
    setDown(false);
    if (!highlight_frame.isValid())
        merge(this, highlight_style);
    // The timer is tied to this object, so the call is dropped if the button is destroyed within
    // the 200 ms.
    QTimer::singleShot(200, this, &button::deaktivate_highlight);
    highlighted = true;
    update();
    // A slot must not delete the button directly, because two more signals follow this one;
    // deleteLater() avoids that.
    emit clicked(false);
    emit released();
    emit toggled(isChecked());
}

void button::deaktivate_highlight()
{
    // Repeats the test made at the release, so highlight_frame must not become valid during a
    // flash, or the border would stay in the sheet.
    if (!highlight_frame.isValid())
        merge(this, rest_style);
    highlighted = false;
    update();
}

void button::paintEvent(QPaintEvent* event)
{
    QPushButton::paintEvent(event);
    if (highlight_frame.isValid() && highlighted)
        draw_frame(this, highlight_frame);
}

button_html::button_html(const QString& html, QWidget* parent) : button(QString(), parent)
{
    // The end point lies left of and above the start, so the width is -3 and the rectangle is
    // invalid; the flash therefore uses the border style.
    highlight_frame = QRect(QPoint(4, 4), QPoint(0, 0));
    QTextDocument document;
    document.setHtml(html);
    QPixmap label(static_cast<int>(document.size().width()), static_cast<int>(document.size().height()));
    label.fill(Qt::transparent);
    {
        // The inner block ends the painter before the pixmap is handed to the icon.
        QPainter painter(&label);
        document.drawContents(&painter, QRectF(label.rect()));
    }
    setIcon(label);
    setIconSize(label.size());
}

button_html::button_html(QWidget* parent) : button_html(QString(), parent)
{
}

button_custom::button_custom(const QString& text, QWidget* parent) : QPushButton(text, parent)
{
    setFocusPolicy(Qt::NoFocus);
}

void button_custom::paintEvent(QPaintEvent*)
{
    if (!custom_paint)
        return;
    QPainter painter(this);
    custom_paint(painter);
}

void button_custom::dragEnterEvent(QDragEnterEvent* event)
{
    // Accepts whatever data is dragged in. Qt delivers drags only after setAcceptDrops(true),
    // which this class leaves to its owner.
    event->acceptProposedAction();
}

void button_custom::dropEvent(QDropEvent* event)
{
    if (drop_handler)
        drop_handler(event);
    else
        QWidget::dropEvent(event);
}

button_dark_flat::button_dark_flat(const QString& text, QWidget* parent) : button_dark(text, parent)
{
    base_template = QStringLiteral(
        "QPushButton{color:rgb(146,152,148);border-style:none;border-width:3px;border-image:url(:/gui/button/"
        "blank_normal.png) 3 stretch;font-size:12px;background:transparent;}QPushButton::hover{color:#d0d0d0;}"
        "QToolTip{border:1px solid "
        "rgb(99,99,99);background-image:none;background-color:rgb(47,47,47);color:rgb(228,228,228);font-size:10px;}");
    checked_rule = QStringLiteral(
        "QPushButton::checked      {color:rgb(228,228,228);}QPushButton::checked:hover{color:rgb(255,255,255);}");
    pressed_rule = QStringLiteral("QPushButton::checked      {color:rgb(228,228,228);}");
    setContentsMargins(0, 0, 0, 0);
    // The base constructor ran before these templates were assigned, so the sheet has to be built
    // again to pick them up.
    rebuild_style();
}

// Replaces only the main template; the checked and pressed rules of the flat button stay. The
// hover rule comes after the checked rule and weighs the same, so a checked button under the mouse
// gets the background 133,133,133 and not 113,113,113.
button_dark_round::button_dark_round(const QString& text, QWidget* parent) : button_dark_flat(text, parent)
{
    base_template = QStringLiteral(
        "QPushButton{color:rgb(146,152,148);border:1px solid "
        "rgb(75,75,75);background-color:rgb(68,68,68);border-radius:5px;font-size:12px;}QPushButton::checked{color:#"
        "d0d0d0;border:1px solid rgb(120,120,120);background-color:rgb(113,113,113);}QPushButton::hover{color:#d0d0d0;"
        "border:1px solid rgb(120,120,120);background-color:rgb(133,133,133);}QToolTip{border:1px solid "
        "rgb(99,99,99);background-image:none;background-color:rgb(47,47,47);color:rgb(228,228,228);font-size:10px;}");
    rebuild_style();
}

button_toggle::button_toggle(const QString& text, QWidget* parent, group_list group)
    : QPushButton(text, parent), group(group ? std::move(group) : std::make_shared<std::vector<button_toggle*>>())
{
    setCheckable(true);
    // The parameter hides the member and is null by now, moved from or never given, so this-> is
    // required.
    this->group->push_back(this);
    connect(this, &QAbstractButton::toggled, this, &button_toggle::group_integrity_check);
}

button_toggle::~button_toggle()
{
    // Must happen here, as the other buttons call through the raw pointers in the list.
    group->erase(std::remove(group->begin(), group->end(), this), group->end());
}

bool button_toggle::any_other_checked() const
{
    return std::any_of(group->begin(), group->end(),
                       [this](const button_toggle* other) { return other != this && other->isChecked(); });
}

void button_toggle::follow_checked()
{
    if (frame_follows_checked)
        frame_visible = isChecked();
}

// The button is checked before the others are cleared. Each of those then finds another checked
// button, so its own keep_one_checked test lets it go. The flag is read per button, so set it on
// the whole group.
void button_toggle::set_checked_in_group(bool checked)
{
    if (keep_one_checked && isChecked() && !any_other_checked())
        return;
    setChecked(checked);
    // The toggled signal has normally cleared the others already, and this pass then changes
    // nothing; it does the work when signals are blocked.
    if (isChecked())
        for (button_toggle* other : *group)
            if (other != this)
                other->set_checked_in_group(false);
    follow_checked();
}

void button_toggle::group_integrity_check(bool)
{
    // Clicking the only checked button turns it off, and this turns it on again. The nested
    // toggled(true) reaches listeners connected later before the outer toggled(false) does, so
    // they should read isChecked() instead of the argument.
    if (keep_one_checked && !isChecked() && !any_other_checked())
        set_checked_in_group(true);
    if (isChecked())
        for (button_toggle* other : *group)
            if (other != this)
                other->set_checked_in_group(false);
}

void button_toggle::paintEvent(QPaintEvent* event)
{
    // Filled in once, at the first paint without a frame; a later resize keeps it unless
    // highlight_frame is reset to QRect().
    if (highlight_frame.isNull())
        highlight_frame = QRect(QPoint(1, 1), QPoint(width(), height()));
    // Needed here too, since a setChecked() from code passes through no mouse handler.
    follow_checked();
    QPushButton::paintEvent(event);
    if (frame_visible)
        draw_frame(this, highlight_frame);
}

void button_toggle::mousePressEvent(QMouseEvent* event)
{
    QPushButton::mousePressEvent(event);
    follow_checked();
    repaint();
}

void button_toggle::mouseReleaseEvent(QMouseEvent* event)
{
    QPushButton::mouseReleaseEvent(event);
    follow_checked();
    repaint();
}

void button_toggle::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The call is virtual, so the second press of a fast pair is handled like a single one,
    // including the press rule of button_toggle_switch.
    mousePressEvent(event);
}

bool button_toggle::hitButton(const QPoint& position) const
{
    return rect().contains(position);
}

button_toggle_switch::button_toggle_switch(const QString& text, QWidget* parent, group_list group)
    : button_toggle(text, parent, std::move(group))
{
}

QString button_toggle_switch::switch_style() const
{
    return QStringLiteral("QPushButton{background-image:url(") + (isChecked() ? checked_image : unchecked_image) +
           QStringLiteral(");}") + QLatin1String(tooltip_rule);
}

void button_toggle_switch::update_style()
{
    update();
    setStyleSheet(switch_style());
}

void button_toggle_switch::paintEvent(QPaintEvent* event)
{
    button_toggle::paintEvent(event);
    const QString style = switch_style();
    // Setting a sheet causes another paint, so without this comparison the button would repaint
    // endlessly. It also catches state changes made from code.
    if (style != styleSheet())
        setStyleSheet(style);
}

void button_toggle_switch::mousePressEvent(QMouseEvent* event)
{
    button_toggle::mousePressEvent(event);
    update_style();
    // With a lone button, a left press on an unchecked one checks it and the click at the release
    // unchecks it again. A checked one is skipped here, so that the release can turn it off. Other
    // mouse buttons make no click in Qt, so their toggle lasts.
    if (toggle_on_press && !(event->button() == Qt::LeftButton && isChecked()))
        toggle();
}

void button_toggle_switch::mouseReleaseEvent(QMouseEvent* event)
{
    button_toggle::mouseReleaseEvent(event);
    update_style();
}

button_combobox::button_combobox(QWidget* parent) : QComboBox(parent)
{
}

void button_combobox::mousePressEvent(QMouseEvent* event)
{
    QComboBox::mousePressEvent(event);
    emit clicked();
    update();
}

void button_combobox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    if (custom_paint)
        custom_paint(painter);
}

void button_combobox::showPopup()
{
    QComboBox::showPopup();
    // The flag lets one request through without touching the owner's popup, then clears itself.
    if (skip_next_popup)
        skip_next_popup = false;
    else if (popup.isHidden())
    {
        QWidget* host = window();
        // setParent() hides the widget and resets its position, so moving and showing come
        // afterwards. The window is looked up each time because the combo box may have been moved
        // to another one.
        if (popup.parentWidget() != host)
            popup.setParent(host);
        // The popup overlaps the last pixel row: a combo box at (20, 40) in its window, 24 high,
        // puts it at (20, 63).
        popup.move(mapTo(host, QPoint(0, height() - 1)));
        popup.show();
        popup.raise();
    }
    else
    {
        popup.hide();
        QComboBox::hidePopup();
    }
    update();
}
}  // namespace zev
