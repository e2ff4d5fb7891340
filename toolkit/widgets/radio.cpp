/*
 * Gives a radio button its look through one style sheet, with a picture for each mix of enabled
 * and checked.
 */
#include "toolkit/widgets/radio.h"

#include "toolkit/widgets/art.h"
#include "toolkit/widgets/dark_style.h"

namespace zev
{
radio::radio(const QString& text, QWidget* parent) : QRadioButton(text, parent)
{
    load_art();
    // A later setStyleSheet on the button replaces this whole sheet, pictures and spacing
    // included, so additions have to be appended to it.
    setStyleSheet(QStringLiteral("QRadioButton{spacing:") + QString::number(spacing) +
                  QStringLiteral("px;}"
                                 "QRadioButton::indicator:enabled:unchecked{image:url(:/gui/radio/unchecked.png);}"
                                 "QRadioButton::indicator:enabled:checked{image:url(:/gui/radio/checked.png);}"
                                 "QRadioButton::indicator:!enabled:unchecked{image:url(:/gui/radio/"
                                 "disabled_unchecked.png);}"
                                 "QRadioButton::indicator:!enabled:checked{image:url(:/gui/radio/"
                                 "disabled_checked.png);}") +
                  QLatin1String(tooltip_rule));
}
}  // namespace zev
