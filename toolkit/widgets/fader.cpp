/*
 * Sliders that draw themselves from a picture strip or a round handle and report their value
 * through callbacks. The integer slider position is the only stored value: position_of and
 * value_of convert between it and the real value, on a linear or a logarithmic scale. A change
 * through set_value is reported at once, while a drag, which QSlider handles itself, is noticed at
 * the next paint by comparing the position with last_position. A paintEvent here must therefore
 * end in report_moved_position, directly or through paint_frame. The subclasses add size, strip
 * and cutout.
 */
#include "toolkit/widgets/fader.h"

#include <climits>
#include <cmath>

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QWheelEvent>

#include "toolkit/core/assert.h"
#include "toolkit/widgets/art.h"
#include "toolkit/widgets/dark_style.h"
#include "toolkit/widgets/layout.h"

namespace zev
{
namespace
{
// Truncates towards zero, saturating at the int range (a wild value must not
// overflow the cast).
int truncated(double value)
{
    // NaN passes both tests, so callers have to sort it out before the cast.
    if (value >= static_cast<double>(INT_MAX))
        return INT_MAX;
    if (value <= static_cast<double>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(value);
}
}  // namespace

fader::fader(double min, double max, double value, bool logarithmic, const QString& image, QWidget* parent)
    : QSlider(Qt::Horizontal, parent), default_value(value), logarithmic(logarithmic)
{
    load_art();
    // The logarithm of a bound of 0 or less does not exist.
    if (logarithmic)
        ZEV_ASSERT(min > 0 && max > 0);
    handle_image = art_image(image);
    setFocusPolicy(Qt::NoFocus);
    // A logarithmic range from 1 to 100 becomes the positions 0 to 200000.
    setRange(position_of(min), position_of(max));
    set_value(static_cast<float>(value), true);
    // set_value returns early when the position already fits and then leaves last_position alone.
    // Setting it here keeps the first paint from reporting a move nobody made.
    last_position = this->value();
}

fader::fader(double min, double max, double value, bool logarithmic, const QString& image,
             const QString& disabled_image, QWidget* parent)
    : fader(min, max, value, logarithmic, image, parent)
{
    // Needed by a subclass that asks paint_frame for the disabled strip; the others are dimmed
    // instead.
    this->disabled_image = art_image(disabled_image);
}

fader::~fader() = default;

// The inverse of value_of, and the two must change together: on the logarithmic scale 1000 is
// position 300000, and back. On the linear scale the fraction is cut off, so 2.7 is position 2.
int fader::position_of(double value) const
{
    return logarithmic ? truncated(100000.0 * std::log10(value)) : truncated(value);
}

double fader::value_of(int position) const
{
    return logarithmic ? std::pow(10.0, position / 100000.0) : position;
}

// Decides whether a linear fader moves, without touching a widget. With range 0 to 100 and
// position 50, the value 50.7 is no move, 51.7 gives position 51 and reports 51.7, and 150 gives
// 100 for both. The comparison comes before the limiting, so 150 counts as a move even when the
// fader already stands at 100.
std::optional<linear_fader_move> linear_fader_taking(float value, int position, int minimum, int maximum)
{
    if (std::isnan(value) || truncated(value) == position)
        return std::nullopt;
    float reported = value;
    if (value < static_cast<float>(minimum))
        reported = static_cast<float>(minimum);
    else if (value > static_cast<float>(maximum))
        reported = static_cast<float>(maximum);
    return linear_fader_move{truncated(reported), reported};
}

// Worked out from the position, so a linear fader set to 51.7 returns 51 here although its
// callback was told 51.7.
float fader::get_value() const
{
    return static_cast<float>(value_of(value()));
}

void fader::set_value(float new_value, bool notify)
{
    if (std::isnan(new_value))
        return;
    float reported = new_value;
    if (logarithmic)
    {
        // A logarithmic fader ignores a value outside its range, where a linear one goes to the
        // nearer end.
        if (!(new_value >= value_of(minimum()) && new_value <= value_of(maximum())))
            return;
        // Values that round to the same whole number count as equal: at 100.4, a new 100.2 does
        // nothing.
        if (std::nearbyint(get_value()) == std::nearbyint(new_value))
            return;
        setValue(position_of(new_value));
    }
    else
    {
        const std::optional<linear_fader_move> move = linear_fader_taking(new_value, value(), minimum(), maximum());
        if (!move)
            return;
        reported = move->reported;
        setValue(move->position);
    }
    // The callback gets the value asked for (limited, on a linear fader), not the one read back
    // from the position.
    if (notify && value_callback)
        value_callback(reported);
    // Marks the move as dealt with. Without this the next paint would report it again, and a call
    // with notify off would not stay silent.
    last_position = value();
}

// The strips hold frames 0 to 120: position 25 in a range of 0 to 100 gives frame 30. An empty
// range would divide by zero and takes the first frame.
int fader::frame_index() const
{
    if (maximum() == minimum())
        return 0;
    return static_cast<int>(static_cast<float>(value() - minimum()) / static_cast<float>(maximum() - minimum()) *
                            120);
}

// Catches moves that did not come through set_value, such as a drag. It runs inside a paint event,
// so the callback is put off to the event loop, where it may change or repaint widgets freely.
void fader::report_moved_position()
{
    if (value_callback && last_position != value())
        QTimer::singleShot(0, this, [this] {
            // The callback may have been removed since the timer was set. The value is read now,
            // so it is the latest one; if the fader is gone, Qt drops the call because this is the
            // timer's context.
            if (value_callback)
                value_callback(get_value());
        });
    last_position = value();
}

void fader::paint_frame(const QImage& strip, const QRect& cutout, bool use_disabled_strip)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    int x = 0, y = 0;
    // The hook may paint underneath and, through x and y, shift where the frame is drawn.
    if (paint_before)
        paint_before(painter, x, y);
    const QImage* shown = &strip;
    if (!isEnabled())
    {
        // A disabled fader shows either its own strip at full strength or the normal one at half
        // opacity.
        if (use_disabled_strip)
            shown = &disabled_image;
        else
            painter.setOpacity(0.5);
    }
    painter.drawImage(QPoint(x, y), *shown, cutout);
    report_moved_position();
}

void fader::mousePressEvent(QMouseEvent* event)
{
    // QSlider goes first, so the callback gets the position as the press has left it.
    QSlider::mousePressEvent(event);
    if (press_callback)
        press_callback(get_value());
}

void fader::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton)
    {
        // An installed handler replaces the return to the default value; the callbacks below run
        // in either case.
        if (right_release_handler)
            right_release_handler(*event);
        else
            set_value(static_cast<float>(default_value), true);
    }
    if (event->button() == Qt::LeftButton && left_release_callback)
        left_release_callback(get_value());
    // Called on the release of any button, whether or not the value has changed.
    if (value_callback)
        value_callback(get_value());
    // Runs from the event loop, after QSlider has finished with the release, and is checked again
    // there because it may have been cleared.
    if (release_callback_deferred)
        QTimer::singleShot(0, this, [this] {
            if (release_callback_deferred)
                release_callback_deferred(get_value());
        });
    // Emitted before QSlider handles the release, so a slot may still find the slider marked as
    // down.
    emit sliderReleased();
    QSlider::mouseReleaseEvent(event);
}

void fader::wheelEvent(QWheelEvent* event)
{
    // The wheel neither moves the fader nor reaches the parent widget, which might scroll.
    event->accept();
}

// Key presses and releases are swallowed in the same way, should the fader get the focus from code
// despite its NoFocus policy.
void fader::keyPressEvent(QKeyEvent* event)
{
    event->accept();
}

void fader::keyReleaseEvent(QKeyEvent* event)
{
    event->accept();
}

fader_small::fader_small(double min, double max, double value, bool logarithmic, QWidget* parent)
    : fader(min, max, value, logarithmic, QStringLiteral(":/gui/fader/fader_small.png"),
            QStringLiteral(":/gui/fader/fader_small_disabled.png"), parent)
{
    // The frame is drawn unscaled, so this size, the size hint and the cutout in paintEvent have
    // to agree.
    setFixedSize(81, 12);
    setStyleSheet(QStringLiteral("QSlider{border: none;} ") + QLatin1String(tooltip_rule));
}

QSize fader_small::sizeHint() const
{
    return QSize(81, 12);
}

void fader_small::paintEvent(QPaintEvent*)
{
    // Frames lie 32 pixels apart, so frame 30 is cut out at y = 32 * 30 + 10 = 970.
    paint_frame(handle_image, QRect(2, 32 * frame_index() + 10, 81, 12), true);
}

fader_medium::fader_medium(double min, double max, double value, bool logarithmic, QWidget* parent)
    : fader(min, max, value, logarithmic, QStringLiteral(":/gui/fader/fader_medium_no_center_mark.png"), parent)
{
    setFixedSize(185, 22);
    // The groove and handle given here are not drawn, as paintEvent does not call QSlider's. They
    // still set the handle geometry QSlider uses for the mouse, so the width has to suit the
    // handle in the picture.
    setStyleSheet(
        QStringLiteral("QSlider::groove:horizontal{height:14px;background:rgba(255,255,255,64);margin: 2px "
                       "0;}QSlider::handle:horizontal{background:rgba(127,127,127,127);width:28px;margin:-2px 0;}") +
        QLatin1String(tooltip_rule));
}

QSize fader_medium::sizeHint() const
{
    return QSize(185, 22);
}

void fader_medium::paintEvent(QPaintEvent*)
{
    paint_frame(handle_image, QRect(8, 40 * frame_index() + 9, 185, 22), false);
}

// center_mark picks the strip by file name: true leaves the gap empty, false puts "no_" in front
// of "center_mark".
fader_normal::fader_normal(double min, double max, double value, bool logarithmic, bool center_mark,
                           QWidget* parent)
    : fader(min, max, value, logarithmic,
            QStringLiteral(":/gui/fader/fader_normal_%1center_mark.png")
                .arg(center_mark ? QString() : QStringLiteral("no_")),
            parent)
{
    setFixedSize(230, 22);
    setStyleSheet(QStringLiteral("QSlider::groove:horizontal{height: 14px; background: rgba(255,255,255,64); margin: "
                                 "2px 0;}QSlider::handle:horizontal{background: rgba(127,127,127,127); width: 35px; "
                                 "margin: -2px 0;}") +
                  QLatin1String(tooltip_rule));
}

QSize fader_normal::sizeHint() const
{
    return QSize(230, 22);
}

void fader_normal::paintEvent(QPaintEvent*)
{
    paint_frame(handle_image, QRect(10, 40 * frame_index() + 9, 230, 22), false);
}

fader_normal_vertical::fader_normal_vertical(double min, double max, double value, bool logarithmic,
                                             bool center_mark)
    : fader(min, max, value, logarithmic,
            QStringLiteral(":/gui/fader/fader_normal_%1center_mark_vertical.png")
                .arg(center_mark ? QString() : QStringLiteral("no_")))
{
    // The base constructor makes a horizontal slider, so the direction is changed here.
    setOrientation(Qt::Vertical);
    setFixedSize(22, 230);
    setStyleSheet(QStringLiteral(
        "QSlider::groove:vertical{ width:14px;background:rgba(255,255,255, 64);margin:  0px   2px 0px   "
        "0px;}QSlider::handle:vertical{height:35px;background:rgba(127,127,127,127);margin:  0px  -2px 0px   0px;}"));
}

void fader_normal_vertical::paintEvent(QPaintEvent*)
{
    // The frames of this strip lie side by side, so the frame number moves x instead of y.
    paint_frame(handle_image, QRect(40 * frame_index() + 9, 10, 22, 230), false);
}

fader_normal_vertical_texts::fader_normal_vertical_texts(double min, double max, double value, bool logarithmic,
                                                         bool center_mark, const QString& top_text,
                                                         const QString& bottom_text)
{
    auto* column = new qt::layout(this, 1, false);
    int height = 230;
    // An empty text adds neither a label nor height: two texts make the widget 270 high, none
    // leaves it at 230. The calls below run from top to bottom, and the size is fixed only after
    // the last of them.
    const auto add_text = [&](const QString& text) {
        if (text.isEmpty())
            return;
        auto* label = new QLabel(text);
        label->setAlignment(Qt::AlignCenter);
        column->add(label, qt::row_height(20));
        height += 20;
    };
    add_text(top_text);
    fader = new fader_normal_vertical(min, max, value, logarithmic, center_mark);
    column->add(fader);
    add_text(bottom_text);
    setFixedSize(22, height);
}

fader_long_round::fader_long_round(double min, double max, double value, bool logarithmic, const QString& caption,
                                   const QString& image)
    : fader(min, max, value, logarithmic, image), caption(caption)
{
}

void fader_long_round::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    int x = 0, y = 0;
    if (paint_before)
        paint_before(painter, x, y);
    // Set after paint_before, so a disabled fader dims everything from here on, paint_after
    // included, but not what paint_before drew.
    if (!isEnabled())
        painter.setOpacity(0.5);
    const int w = width();
    const int h = height();
    const bool captioned = !caption.isEmpty();
    // The caption takes the top 20 pixels and k is the height left for the bar. With h = 45, k is
    // 25 and the handle a square of 20.
    const int k = captioned ? h - 20 : h;
    const double range = maximum() - minimum();

    if (captioned)
    {
        QFont font = painter.font();
        font.setPixelSize(12);
        font.setWeight(75);
        painter.setFont(font);
        float shown = get_value();
        // A conversion function wins over the display range; with display_min equal to display_max
        // the value is shown as it is.
        if (display_conversion)
            shown = display_conversion(shown);
        else if (display_min != display_max)
        {
            // Two straight pieces meet at display_mid. On a linear fader from 0 to 100 with
            // display values 0, 1 and 10, position 25 shows 0.5 and position 75 shows 5.5.
            const float share = range != 0 ? static_cast<float>((shown - minimum()) / range) : 0.0f;
            shown = share < 0.5f ? 2 * share * (display_mid - display_min) + display_min
                                 : 2 * (share - 0.5f) * (display_max - display_mid) + display_mid;
        }
        const QString number = QString::number(shown, 'f', decimals);
        const int colon = caption.indexOf(QLatin1Char(':'));
        // Two colours need a colon to split at. In that case %1 is filled in only behind the first
        // colon, and the second part starts where the first one's width ends.
        if (value_colour == caption_colour || colon < 0)
        {
            painter.setPen(caption_colour);
            painter.drawText(QRect(0, 0, w, h), Qt::AlignLeft | Qt::AlignTop, QString(caption).replace("%1", number));
        }
        else
        {
            const QString first = caption.left(colon) + QLatin1Char(':');
            painter.setPen(caption_colour);
            painter.drawText(QRect(0, 0, w, h), Qt::AlignLeft | Qt::AlignTop, first);
            const int indent = painter.fontMetrics().horizontalAdvance(first);
            painter.setPen(value_colour);
            painter.drawText(QRect(indent, 0, w - indent, h), Qt::AlignLeft | Qt::AlignTop,
                             caption.mid(colon + 1).replace("%1", number));
        }
    }

    // Brought to the position scale first, because minimum() and range are positions.
    const double default_position = logarithmic ? 100000.0 * std::log10(default_value) : default_value;
    const double default_share = range != 0 ? (default_position - minimum()) / range : 0.0;
    // Half a handle is added so that the mark meets the handle's centre: with w = 200, k = 25 and
    // a default halfway, 180 * 0.5 + 10 = 100, and the handle there covers 90 to 110.
    const int mark = static_cast<int>(static_cast<float>(w - (k - 5)) * static_cast<float>(default_share) +
                                      static_cast<float>((k - 5) / 2));
    painter.setPen(QPen(line_colour, 2));
    painter.drawLine(mark, captioned ? 17 : -3, mark, h);

    painter.setPen(QPen(line_colour, 1));
    painter.setBrush(fill_colour);
    const int radius = (k - 5) / 2;
    // Painted after the mark, so with an opaque fill only the mark's ends show above and below the
    // bar.
    painter.drawRoundedRect(QRect(1, captioned ? 21 : 1, w - 2, k - 7), radius, radius);

    const float share = range != 0 ? static_cast<float>(value() - minimum()) / static_cast<float>(range) : 0.0f;
    const int handle_x = static_cast<int>(static_cast<float>(w - (k - 5)) * share);
    // The image is scaled to the square, and its travel is the width less one handle, so it stays
    // inside the widget at both ends.
    painter.drawImage(QRect(handle_x, captioned ? 20 : 0, k - 5, k - 5), handle_image);

    if (paint_after)
        paint_after(painter, x, y);
    report_moved_position();
}
}  // namespace zev
