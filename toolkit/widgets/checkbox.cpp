/*
 * Builds the style sheets of the dark check boxes and paints an image over the flat one.
 * set_style() joins a text rule, the shared tool tip rule and the rules from indicator_block(),
 * and each call replaces the former sheet as a whole. The constructor calls it with values that
 * select the art images. checkbox_flat keeps that indicator and draws over it on each paint once
 * it has a checked_image.
 */
#include "toolkit/widgets/checkbox.h"

#include <QPainter>

#include "toolkit/widgets/art.h"
#include "toolkit/widgets/dark_style.h"

namespace zev
{
namespace
{
QString number(int value)
{
    return QString::number(value);
}

QString rgb_numbers(const QColor& colour)
{
    return number(colour.red()) + QLatin1Char(',') + number(colour.green()) + QLatin1Char(',') +
           number(colour.blue());
}

// Each block is put together by concatenation: an image path could itself
// hold a "%n" marker, and the colour and image blocks reuse numbers.
QString indicator_block(const QColor& indicator_colour, const QString& checked_image, const QString& unchecked_image)
{
    // Both looks end with the closing brace of the rule they are joined to. Border and content add
    // up to the same outer size, 3 + 10 + 3 = 16 and 1 + 14 + 1 = 16, so toggling does not shift
    // the text.
    const QString checked_look = QStringLiteral("border:3px solid rgb(255,255,255);width:10px;height:10px;}");
    const QString unchecked_look = QStringLiteral("border:1px solid rgb(99,99,99);width:14px;height:14px;}");
    // The comparison covers alpha and validity too: opaque black gets a coloured square, and so
    // does a default QColor(), which is invalid and therefore not equal.
    if (checked_image.isEmpty() && indicator_colour == QColor(0, 0, 0, 0))
        return QStringLiteral(
            "QCheckBox::indicator:enabled:unchecked{image:url(:/gui/checkbox/unchecked.png);}"
            "QCheckBox::indicator:enabled:checked{image:url(:/gui/checkbox/checked.png);}"
            "QCheckBox::indicator:!enabled:unchecked{image:url(:/gui/checkbox/disabled_unchecked.png);}"
            "QCheckBox::indicator:!enabled:checked{image:url(:/gui/checkbox/disabled_checked.png);}");
    if (checked_image.isEmpty())
    {
        const QString fill = QStringLiteral("background-color:rgba(") + rgb_numbers(indicator_colour) +
                             QLatin1Char(',') + number(indicator_colour.alpha()) + QStringLiteral(");");
        return QStringLiteral("QCheckBox::indicator:unchecked{") + fill + unchecked_look +
               QStringLiteral("QCheckBox::indicator:checked{") + fill + checked_look;
    }
    // From here on a checked image is given, and indicator_colour has no effect.
    const QString checked = QStringLiteral("{image:url(") + checked_image + QStringLiteral(");") + checked_look;
    // The checked image serves the enabled and the disabled state, while unchecked boxes keep the
    // art images.
    if (unchecked_image.isEmpty())
        return QStringLiteral("QCheckBox::indicator:enabled:unchecked{image:url(:/gui/checkbox/unchecked.png);}"
                              "QCheckBox::indicator:enabled:checked") +
               checked +
               QStringLiteral("QCheckBox::indicator:!enabled:unchecked{image:url(:/gui/checkbox/"
                              "disabled_unchecked.png);}QCheckBox::indicator:!enabled:checked") +
               checked;
    const QString unchecked = QStringLiteral("{image:url(") + unchecked_image + QStringLiteral(");") + unchecked_look;
    return QStringLiteral("QCheckBox::indicator:enabled:unchecked") + unchecked +
           QStringLiteral("QCheckBox::indicator:enabled:checked") + checked +
           QStringLiteral("QCheckBox::indicator:!enabled:unchecked") + unchecked +
           QStringLiteral("QCheckBox::indicator:!enabled:checked") + checked;
}
}  // namespace

checkbox::checkbox(const QString& text, QWidget* parent, bool checked) : QCheckBox(text, parent)
{
    load_art();
    set_style(4, QColor(0, 0, 0, 0), QString(), QString(), QColor(198, 213, 210));
    setChecked(checked);
}

void checkbox::set_style(int spacing, const QColor& indicator_colour, const QString& checked_image,
                         const QString& unchecked_image, const QColor& text_colour)
{
    setStyleSheet(QStringLiteral("QCheckBox{spacing:") + number(spacing) + QStringLiteral("px;color:rgb(") +
                  rgb_numbers(text_colour) + QStringLiteral(");background:transparent;}") +
                  QLatin1String(tooltip_rule) + indicator_block(indicator_colour, checked_image, unchecked_image));
}

void checkbox_flat::paintEvent(QPaintEvent* event)
{
    checkbox::paintEvent(event);
    // A null image has height 0, so this return also guards the division below.
    if (checked_image.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    // The size comes from checked_image for all three states: 28 x 56 pixels give a ratio of 0.5
    // and are drawn as 7 x 14.
    const double ratio = static_cast<double>(checked_image.width()) / checked_image.height();
    QSize drawn;
    if (ratio <= 9999.0 / 14.0)
        drawn = QSize(static_cast<int>(14 * ratio), 14);
    else
        drawn = QSize(9999, static_cast<int>(9999 / ratio));
    // Disabled wins over the check state, so a disabled box looks the same checked or unchecked.
    const QImage& shown = !isEnabled() ? disabled_image : (!isChecked() ? unchecked_image : checked_image);
    painter.drawImage(QRect(QPoint(0, height() / 2 - drawn.height() / 2), drawn), shown);
}
}  // namespace zev
