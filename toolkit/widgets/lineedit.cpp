/*
 * Styles a line edit once, in its constructor, with fixed dark colours and a separate look when
 * disabled.
 */
#include "toolkit/widgets/lineedit.h"

#include "toolkit/widgets/dark_style.h"

namespace zev
{
lineedit::lineedit(const QString& text, QWidget* parent)
    : QLineEdit(text, parent), colour(99, 99, 99), border_colour(colour)
{
    setAttribute(Qt::WA_MacShowFocusRect, false);
    // Turns the colour into "99,99,99", the form that rgb() takes below.
    const QString border = QStringLiteral("%1,%2,%3")
                               .arg(border_colour.red())
                               .arg(border_colour.green())
                               .arg(border_colour.blue());
    // Qt writes the namespace separator as -- in selectors, so zev--lineedit matches zev::lineedit
    // by its meta-object name.
    setStyleSheet(QStringLiteral("zev--lineedit{    background:rgb(38,38,38);    color:rgb(198,213,210);    border: 1px "
                                 "solid rgb(%1);    selection-background-color:rgb(198,213,210);    selection-color: "
                                 "#000;}zev--lineedit:disabled{    border: 1px solid rgb(75,75,75);    background: "
                                 "rgb(47,47,47);    color: rgb(100,100,100);}")
                      .arg(border) +
                  QLatin1String(tooltip_rule));
}
}  // namespace zev
