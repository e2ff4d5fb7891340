/*
 * Turns mouse movement and typed numbers into one float value. The mouse handlers, the text field
 * and outside callers all meet in set_value, which moves the knob, emits value_accepted, rewrites
 * the field and then calls value_callback. The dial reaches its field through text_field and the
 * field its dial through dial; both pointers must be set for values to travel both ways.
 */
#include "toolkit/widgets/dial.h"

#include <climits>
#include <cmath>
#include <optional>

#include <QDoubleValidator>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include "toolkit/core/number_text.h"
#include "toolkit/widgets/art.h"
#include "toolkit/widgets/dark_style.h"

namespace
{
// Casting NaN or a double outside the int range is undefined, so those cases are settled before
// the cast.
int saturated(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (value <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(value);
}
}  // namespace

zev_dial::zev_dial(double min, double max, double value, float accept_min, float accept_max, QWidget* parent)
    : QDial(parent), default_value(static_cast<float>(value)), accept_min(accept_min), accept_max(accept_max)
{
    zev::load_art();
    image = zev::art_image(QStringLiteral(":/gui/poti/gui.png"));
    setRange(saturated(min * 1000), saturated(max * 1000));
    setFixedSize(44, 46);
    setFocusPolicy(Qt::NoFocus);
    // No callback or text field is attached yet, so this only places the knob and records the
    // value.
    set_value(static_cast<float>(value), true);
    setStyleSheet(QLatin1String(zev::tooltip_rule));
}

zev_dial::zev_dial(double min, double max, double value, QWidget* parent)
    : zev_dial(min, max, value, static_cast<float>(min), static_cast<float>(max), parent)
{
}

QString zev_dial::field_text(float value) const
{
    int shown_decimals = decimals;
    if (shown_decimals < 1)
    {
        const float size = std::fabs(value);
        // By size, 9.5 shows as 9.50, 45 as 45.0 and 250 as 250.
        shown_decimals = std::isnan(value) || size < 10 ? 2 : (size / 10 < 10 ? 1 : 0);
    }
    return text_field->format.arg(static_cast<double>(value), 0, 'f', shown_decimals);
}

void zev_dial::set_value(float value, bool notify)
{
    // NaN fails the range comparisons and so is not accepted.
    if (value != previous_value && accept_min <= value && value <= accept_max)
    {
        // QDial stops the position at its own range: with a knob ending at 1 and accept_max 2, 1.5
        // asks for 1500, leaves the knob at 1000 and is still kept as 1.5 in accepted_value.
        setValue(saturated(1000.0f * value));
        accepted_value = value;
        emit value_accepted(value);
        if (text_field != nullptr)
            text_field->setText(field_text(value));
        if (notify && value_callback)
            value_callback(value);
        previous_value = value;
        return;
    }
    if (text_field != nullptr)
    {
        const QString text = field_text(value);
        if (text_field->text() != text)
            text_field->setText(text);
    }
}

void zev_dial::set_text_field(zev_dial_text* field)
{
    text_field = field;
    // When the dial already stands at its default, set_value changes nothing but still fills the
    // field.
    set_value(default_value, true);
}

float zev_dial::knob_value() const
{
    return static_cast<float>(value() / 1000.0);
}

void zev_dial::mousePressEvent(QMouseEvent* event)
{
    // Read before QDial handles the press, so a jump of the knob towards the mouse is picked up by
    // the next move or release.
    set_value(knob_value(), true);
    QDial::mousePressEvent(event);
}

void zev_dial::mouseMoveEvent(QMouseEvent* event)
{
    QDial::mouseMoveEvent(event);
    set_value(knob_value(), true);
}

void zev_dial::mouseReleaseEvent(QMouseEvent* event)
{
    set_value(event->button() == Qt::RightButton ? default_value : knob_value(), true);
    QDial::mouseReleaseEvent(event);
}

void zev_dial::wheelEvent(QWheelEvent* event)
{
    // Accepting the event without turning the knob also keeps it from going on to the parent
    // widget.
    event->accept();
}

void zev_dial::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    int x = 0, y = 0;
    if (paint_before)
        paint_before(painter, x, y);
    int frame = 0;
    if (maximum() != minimum())
    {
        const float position = static_cast<float>(value() / 1000.0);
        const float lowest = static_cast<float>(minimum() / 1000.0);
        const float highest = static_cast<float>(maximum() / 1000.0);
        // Halfway through the range gives frame 30, cut out at y = 69 * 30 + 12 = 2082; the
        // maximum gives frame 60.
        frame = static_cast<int>((position - lowest) / (highest - lowest) * 60);
    }
    painter.drawImage(QPoint(x, y), image, QRect(13, 69 * frame + 12, 56, 59));
}

zev_dial_text::zev_dial_text(double min, double max, const QString& format, QWidget* parent)
    : zev::lineedit(QString(), parent), format(format)
{
    // textEdited comes from the user's edits only, so the setText calls here and in the dial do
    // not lead back into text_changed.
    connect(this, SIGNAL(textEdited(QString)), this, SLOT(text_changed(QString)));
    // Three decimals, the dial's resolution, so that the value the field shows
    // can be typed; the C locale takes '.' and lets ',' through for the
    // reading below.
    auto* numbers = new QDoubleValidator(min, max, 3, this);
    numbers->setLocale(QLocale::c());
    setValidator(numbers);
}

void zev_dial_text::text_changed(QString text)
{
    bool removed = false;
    for (int index = 0; index < text.size();)
    {
        const QChar character = text.at(index);
        if (character == QLatin1Char(',') || character == QLatin1Char('-') || character == QLatin1Char('.') ||
            (character >= QLatin1Char('0') && character <= QLatin1Char('9')))
            ++index;
        else
        {
            // The index stays, as the next character has moved into this place; "1e3" becomes
            // "13".
            text.remove(index, 1);
            removed = true;
        }
    }
    if (removed)
    {
        // setText puts the cursor at the end, so its place is saved first.
        const int cursor = cursorPosition();
        setText(text);
        setCursorPosition(cursor);
    }
    if (validator() != nullptr)
        validator()->fixup(text);
    // German and French users type a decimal comma.
    const std::optional<double> parsed = zev::read_field_number(text);

    // While the field has focus the user is still typing; the call from focusOutEvent gets past
    // this point.
    if (dial == nullptr || hasFocus())
        return;
    dial->set_value(parsed ? static_cast<float>(*parsed) : dial->default_value, true);
}

void zev_dial_text::keyReleaseEvent(QKeyEvent* event)
{
    // Losing the focus runs focusOutEvent, which commits the value.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        clearFocus();
    zev::lineedit::keyReleaseEvent(event);
}

void zev_dial_text::focusOutEvent(QFocusEvent* event)
{
    zev::lineedit::focusOutEvent(event);
    text_changed(text());
}
